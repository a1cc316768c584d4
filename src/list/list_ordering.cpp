#include "list/list_ordering.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dorvant {

namespace {

bool same_prefix(LineRecord a, LineRecord b) {
  return (a ^ b) <= kLineOffsetBits;
}

// Whether a prefix holds its whole word: its last byte is zero.
bool whole_word(LineRecord record) { return ((record >> 16) & 0xFF) == 0; }

const char* past_prefix(const uint8_t* text, LineRecord record) {
  return reinterpret_cast<const char*>(text) + word_offset(record) +
         kLinePrefixBytes;
}

// Records of one prefix, which come in line order, put in the order of the
// rest of their words, stably.
void order_past_prefix(const uint8_t* text, LineRecord* lines, int count) {
  for (int i = 1; i < count; ++i) {
    const LineRecord line = lines[i];
    const char* rest = past_prefix(text, line);
    int at = i;
    for (; at > 0 && std::strcmp(past_prefix(text, lines[at - 1]), rest) > 0;
         --at) {
      lines[at] = lines[at - 1];
    }
    lines[at] = line;
  }
}

// The WordKey of the word whose record this is: its first three bytes are
// the record's top three, zero from the word's end on, and a zero adds
// nothing.
int16_t key_of(LineRecord record) {
  const int first = static_cast<int>(record >> 56);
  const int second = static_cast<int>((record >> 48) & 0xFF);
  const int third = static_cast<int>((record >> 40) & 0xFF);
  int key = first * 729 + second * 27 + third;
  if (first != 0) key -= 96 * 729;
  if (second != 0) key -= 96 * 27;
  if (third != 0) key -= 96;
  return static_cast<int16_t>(static_cast<uint16_t>(key));
}

// The tables' next record: the line's word, letter and key. The slot takes
// the word's 31 bytes at once where the text has them, else the word and
// its NUL.
[[gnu::always_inline]] inline void keep(const uint8_t* text, uint16_t length,
                                        LineRecord line, RecordTables& records,
                                        int kept) {
  const uint16_t offset = word_offset(line);
  const uint8_t* const word = text + offset;
  if (offset + kWordSlotSize <= length) {
    std::memcpy(records.words[kept], word, kWordSlotSize);
  } else {
    std::memcpy(records.words[kept], word,
                std::strlen(reinterpret_cast<const char*>(word)) + 1);
  }
  records.letters[kept] = static_cast<char>(word[-1]);
  records.keys[kept] = key_of(line);
}

}  // namespace

void sort_records(const uint8_t* text, uint16_t length, LineRecord* lines,
                  RecordTables& records) {
  const int count = records.count;
  // Records are unique, so any sort gives the one order; only records of
  // one prefix need their words' rest compared.
  std::sort(lines, lines + count);
  int kept = 0;
  for (int i = 0; i < count;) {
    if (i + 1 == count || !same_prefix(lines[i], lines[i + 1])) {
      keep(text, length, lines[i++], records, kept++);
      continue;
    }
    int end = i + 2;
    while (end < count && same_prefix(lines[end], lines[i])) ++end;
    // Of a word within the prefix the first line's record stays; longer
    // words are put in order first, and a repeat of the word before it is
    // dropped.
    if (!whole_word(lines[i])) order_past_prefix(text, lines + i, end - i);
    keep(text, length, lines[i], records, kept++);
    for (int j = i + 1; j < end; ++j) {
      if (whole_word(lines[j]) ||
          std::strcmp(past_prefix(text, lines[j]),
                      past_prefix(text, lines[j - 1])) == 0) {
        continue;
      }
      keep(text, length, lines[j], records, kept++);
    }
    i = end;
  }
  records.count = static_cast<int16_t>(kept);
}

ListOutcome order_records(ListContext& list) {
  // On the stack, where the frames of the run's earlier steps have been:
  // no page of the run's own state is touched for them.
  LineRecord checked[kMaxRecords];
  const ListOutcome walked = walk_lines(list, checked);
  if (walked != ListOutcome::kRecords) return walked;
  say(list.console, "\nAlphabetizing the list of words in KALDER.ADD ....");
  sort_records(list.buffer, list.text.length, checked, list.records);
  say_number(list.console, "\nTotal word count is: %d", list.records.count);
  return ListOutcome::kRecords;
}

}  // namespace dorvant
