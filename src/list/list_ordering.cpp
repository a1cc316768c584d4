#include "list/list_ordering.h"

#include <cstring>

#include "dictionary/block_index.h"

namespace dorvant {

namespace {

void copy_word(char* to, const char* from) {
  std::memcpy(to, from, kWordSlotSize);
}

// Every pass runs, exchanges or not; equal words never change places, so
// records of one word keep the order of their lines.
void sort_records(RecordTables& records) {
  char temporary[kWordSlotSize];
  for (int16_t limit = static_cast<int16_t>(records.count - 1); limit > 0;
       --limit) {
    for (int16_t k = 0; k < limit; ++k) {
      if (std::strcmp(records.words[k], records.words[k + 1]) <= 0) continue;
      copy_word(temporary, records.words[k]);
      copy_word(records.words[k], records.words[k + 1]);
      copy_word(records.words[k + 1], temporary);
      char letter = records.letters[k];
      records.letters[k] = records.letters[k + 1];
      records.letters[k + 1] = letter;
    }
  }
}

// Of each run of one word in the sorted tables the first record stays.
void drop_repeated_words(RecordTables& records) {
  int16_t current = 1;
  while (current < records.count) {
    if (std::strcmp(records.words[current], records.words[current - 1]) != 0) {
      ++current;
      continue;
    }
    for (int16_t later = current; later + 1 < records.count; ++later) {
      copy_word(records.words[later], records.words[later + 1]);
      records.letters[later] = records.letters[later + 1];
    }
    --records.count;
  }
}

void set_record_keys(RecordTables& records) {
  for (int16_t i = 0; i < records.count; ++i) {
    records.keys[i] = static_cast<int16_t>(word_key(records.words[i]));
  }
}

}  // namespace

ListOutcome order_records(ListContext& list) {
  const ListOutcome walked = walk_lines(list);
  if (walked != ListOutcome::kRecords) return walked;
  say(list.console, "\nAlphabetizing the list of words in KALDER.ADD ....");
  sort_records(list.records);
  drop_repeated_words(list.records);
  set_record_keys(list.records);
  say_number(list.console, "\nTotal word count is: %d", list.records.count);
  return ListOutcome::kRecords;
}

}  // namespace dorvant
