#include "list/list_ordering.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>


namespace dorvant {

namespace {

// A record as the sort sees it: the first six bytes of its word as a
// big-endian number (zeros past the word's end) above the record's number.
// Items order as their words do in most comparisons, and records of one
// word by their lines.
using SortItem = uint64_t;

constexpr int kPrefixBytes = 6;
constexpr SortItem kRecordBits = 0xFFFF;

SortItem sort_item(const char* word, int record) {
  // The slot's first eight bytes at once; those from the word's NUL on are
  // not defined, and are cleared. The first zero byte is found exactly: no
  // add carries out of a byte.
  constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
  uint64_t bytes;
  std::memcpy(&bytes, word, sizeof bytes);
  const uint64_t zeros = ~(((bytes & kLowBits) + kLowBits) | bytes) & ~kLowBits;
  if (zeros != 0) {
    // The bytes in front of the first zero, in the order of memory.
    const int kept = std::countr_zero(zeros) / 8;
    bytes &= (uint64_t{1} << (8 * kept)) - 1;
  }
  if constexpr (std::endian::native == std::endian::little) {
    bytes = __builtin_bswap64(bytes);
  }
  return (bytes & ~SortItem{0xFFFF}) | static_cast<SortItem>(record);
}

int record_of(SortItem item) { return static_cast<int>(item & kRecordBits); }

bool same_prefix(SortItem a, SortItem b) { return (a ^ b) <= kRecordBits; }

// Whether a prefix holds its whole word: its last byte is zero.
bool whole_word(SortItem item) { return ((item >> 16) & 0xFF) == 0; }

const char* past_prefix(const RecordTables& records, SortItem item) {
  return records.words[record_of(item)] + kPrefixBytes;
}

// Items of one prefix, which come in record order, put in the order of
// the rest of their words, stably.
void order_past_prefix(const RecordTables& records, SortItem* items,
                       int count) {
  if (whole_word(items[0])) return;  // one word, the records in line order
  for (int i = 1; i < count; ++i) {
    const SortItem item = items[i];
    const char* rest = past_prefix(records, item);
    int at = i;
    for (; at > 0 && std::strcmp(past_prefix(records, items[at - 1]), rest) > 0;
         --at) {
      items[at] = items[at - 1];
    }
    items[at] = item;
  }
}

// Puts the records in the order of the items: position i takes the record
// of items[i]. Each cycle of the permutation is followed once, with one
// record held aside, so no second table is needed; each item then names
// its own position.
void permute_records(RecordTables& records, SortItem* items, int count) {
  for (int start = 0; start < count; ++start) {
    if (record_of(items[start]) == start) continue;
    char held_word[kWordSlotSize];
    std::memcpy(held_word, records.words[start], kWordSlotSize);
    const char held_letter = records.letters[start];
    int to = start;
    for (;;) {
      const int from = record_of(items[to]);
      items[to] = (items[to] & ~kRecordBits) | static_cast<SortItem>(to);
      if (from == start) break;
      std::memcpy(records.words[to], records.words[from], kWordSlotSize);
      records.letters[to] = records.letters[from];
      to = from;
    }
    std::memcpy(records.words[to], held_word, kWordSlotSize);
    records.letters[to] = held_letter;
  }
}

// The WordKey of the word whose item this is: its first three bytes are
// the item's top three, zero from the word's end on.
int16_t key_of(SortItem item) {
  const auto value = [item](int byte) {
    const int b = static_cast<int>((item >> (56 - 8 * byte)) & 0xFF);
    return b == 0 ? 0 : b - 96;
  };
  return static_cast<int16_t>(
      static_cast<uint16_t>(value(0) * 729 + value(1) * 27 + value(2)));
}

// Of each run of one word in the sorted tables the first record stays,
// with its key.
void drop_repeated_words(RecordTables& records, const SortItem* items) {
  int kept = 0;
  for (int i = 0; i < records.count; ++i) {
    if (i > 0 && same_prefix(items[i], items[i - 1]) &&
        (whole_word(items[i]) ||
         std::strcmp(past_prefix(records, items[i]),
                     past_prefix(records, items[i - 1])) == 0)) {
      continue;
    }
    if (i != kept) {
      std::memcpy(records.words[kept], records.words[i], kWordSlotSize);
      records.letters[kept] = records.letters[i];
    }
    records.keys[kept] = key_of(items[i]);
    ++kept;
  }
  records.count = static_cast<int16_t>(kept);
}

}  // namespace

void sort_records(RecordTables& records) {
  const int count = records.count;
  SortItem items[kMaxRecords];
  for (int i = 0; i < count; ++i) items[i] = sort_item(records.words[i], i);
  // Items are unique, so any sort gives the one order; only items of one
  // prefix need their words' rest compared.
  std::sort(items, items + count);
  for (int i = 0; i < count;) {
    int end = i + 1;
    while (end < count && same_prefix(items[end], items[i])) ++end;
    if (end - i > 1) order_past_prefix(records, items + i, end - i);
    i = end;
  }
  permute_records(records, items, count);
  drop_repeated_words(records, items);
}

ListOutcome order_records(ListContext& list) {
  const ListOutcome walked = walk_lines(list);
  if (walked != ListOutcome::kRecords) return walked;
  say(list.console, "\nAlphabetizing the list of words in KALDER.ADD ....");
  sort_records(list.records);
  say_number(list.console, "\nTotal word count is: %d", list.records.count);
  return ListOutcome::kRecords;
}

}  // namespace dorvant
