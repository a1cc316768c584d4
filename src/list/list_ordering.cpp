#include "list/list_ordering.h"

#include <cstring>

#include "dictionary/block_index.h"

namespace dorvant {

namespace {

void copy_word(char* to, const char* from) {
  std::memcpy(to, from, kWordSlotSize);
}

// A stable merge sort of the record numbers by word: records of one word
// keep the order of their lines. The tables are then rewritten in that
// order.
void sort_records(RecordTables& records) {
  const int count = records.count;
  int16_t order[kMaxRecords];
  int16_t spare[kMaxRecords];
  for (int i = 0; i < count; ++i) order[i] = static_cast<int16_t>(i);
  for (int width = 1; width < count; width *= 2) {
    for (int low = 0; low < count; low += 2 * width) {
      const int middle = low + width < count ? low + width : count;
      const int high = middle + width < count ? middle + width : count;
      int left = low;
      int right = middle;
      for (int out = low; out < high; ++out) {
        // Ties go to the left run, the earlier lines.
        const bool take_left =
            right >= high ||
            (left < middle && std::strcmp(records.words[order[left]],
                                          records.words[order[right]]) <= 0);
        spare[out] = take_left ? order[left++] : order[right++];
      }
    }
    std::memcpy(order, spare, sizeof(int16_t) * static_cast<size_t>(count));
  }
  char words[kMaxRecords][kWordSlotSize];
  char letters[kMaxRecords];
  for (int i = 0; i < count; ++i) {
    copy_word(words[i], records.words[order[i]]);
    letters[i] = records.letters[order[i]];
  }
  std::memcpy(records.words, words, sizeof(words[0]) * static_cast<size_t>(count));
  std::memcpy(records.letters, letters, static_cast<size_t>(count));
}

// Of each run of one word in the sorted tables the first record stays.
void drop_repeated_words(RecordTables& records) {
  if (records.count == 0) return;
  int16_t kept = 1;
  for (int16_t i = 1; i < records.count; ++i) {
    if (std::strcmp(records.words[i], records.words[kept - 1]) == 0) continue;
    if (i != kept) {
      copy_word(records.words[kept], records.words[i]);
      records.letters[kept] = records.letters[i];
    }
    ++kept;
  }
  records.count = kept;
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
