#include "list/line_check.h"

#include <bit>
#include <cstring>

#include "dictionary/block_index.h"
#include "list/record_tables.h"

namespace dorvant {

namespace {

constexpr uint64_t kTopBits = 0x8080808080808080u;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t kEachByte = 0x0101010101010101u;

// The eight bytes at text, those at or past end read as line feeds, so
// that a word is never read past the text.
uint64_t eight_bytes(const uint8_t* text, const uint8_t* end) {
  uint64_t bytes;
  if (end - text >= 8) {
    std::memcpy(&bytes, text, sizeof bytes);
    return bytes;
  }
  uint8_t padded[8];
  std::memset(padded, '\n', sizeof padded);
  std::memcpy(padded, text, static_cast<size_t>(end - text));
  std::memcpy(&bytes, padded, sizeof bytes);
  return bytes;
}

// The top bit of each letter of the eight bytes, and of each apostrophe.
// Exact up to the first byte that is neither: an add carries out of a byte
// only where that byte has its top bit set, which makes it no letter, and
// the carry reaches only the bytes behind it.
uint64_t letter_bytes(uint64_t bytes, uint64_t lower) {
  const uint64_t from_a = lower + 0x1F1F1F1F1F1F1F1Fu;  // top bit: 'a' or above
  const uint64_t past_z = lower + 0x0505050505050505u;  // top bit: above 'z'
  return from_a & ~past_z & ~bytes & kTopBits;
}

uint64_t apostrophe_bytes(uint64_t bytes) {
  const uint64_t quote = bytes ^ (kEachByte * '\'');
  return ~(((quote & kLowBits) + kLowBits) | quote) & kTopBits;
}

// The message shows the whole line as it stands, leading blanks included;
// it is text from the list, not the run's own.
LineCheck skip_line(Console& console, const char* format, const uint8_t* line,
                    uint16_t length) {
  say_outside(console, format, reinterpret_cast<const char*>(line), length);
  return LineCheck::kSkipped;
}

// Any line, its end found first and each rule looked at in turn: the lines
// that the one pass below leaves (blank or skipped lines, a function letter
// without a blank behind it, a word not ended by the line's feed).
[[gnu::noinline]] LineCheck check_line_slowly(Console& console,
                                              const uint8_t* text,
                                              uint16_t end, uint16_t* position,
                                              char* letter, char* word) {
  // An empty rest has no line, and may have no memory behind it to search.
  if (*position >= end) return LineCheck::kNoLine;
  const uint8_t* const line = text + *position;
  const void* feed = std::memchr(line, '\n', static_cast<size_t>(end - *position));
  if (feed == nullptr) return LineCheck::kNoLine;
  const uint16_t length =
      static_cast<uint16_t>(static_cast<const uint8_t*>(feed) - line);
  *position = static_cast<uint16_t>(*position + length + 1);

  uint16_t at = 0;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) return LineCheck::kSkipped;
  const uint8_t function = line[at] | 0x20;
  if (function != 'a' && function != 'd') {
    return skip_line(console,
                     "\n   Invalid function designation. -->%s<-- Skipping record",
                     line, length);
  }
  *letter = function == 'a' ? 'A' : 'D';
  ++at;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) {
    return skip_line(console,
                     "\n   No word following function.   -->%s<-- Skipping record",
                     line, length);
  }
  // Whatever follows the word counts towards its length.
  const uint16_t word_length = static_cast<uint16_t>(length - at);
  if (word_length > kMaxListWord) {
    return skip_line(console,
                     "\n   This word is too long.        -->%s<-- Skipping record",
                     line, length);
  }
  if (!stored_form(line + at, word_length, word)) {
    return skip_line(console,
                     "\n   Non-alpha characters in word. -->%s<-- Skipping record",
                     line, length);
  }
  if (word[0] == 'z' && word[1] == 'z' && word[2] == 'z') {
    return skip_line(console,
                     "\n All words above 'zzz' accepted. -->%s<-- Skipping record",
                     line, length);
  }
  return LineCheck::kRecord;
}

// Most lines are a function letter, blanks and a word of letters up to the
// line feed: those are checked in one pass, the word's bytes eight at a
// time, each lowered into the slot as it is read, up to the first that is
// no letter or apostrophe. Any other line is checked again slowly.
[[gnu::always_inline]] inline LineCheck check_one_line(
    Console& console, const uint8_t* text, uint16_t end, uint16_t* position,
    char* letter, char* word) {
  const uint8_t* const stop = text + end;
  const uint8_t* at = text + *position;
  if (stop - at < 3) {
    return check_line_slowly(console, text, end, position, letter, word);
  }
  const uint8_t function = *at | 0x20;
  if ((function != 'a' && function != 'd') || at[1] != ' ') {
    return check_line_slowly(console, text, end, position, letter, word);
  }
  at += 2;
  while (at < stop && *at == ' ') ++at;

  size_t length = 0;
  uint64_t first_apostrophes = 0;  // of the word's first eight bytes
  for (;;) {
    const uint64_t bytes = eight_bytes(at + length, stop);
    const uint64_t lower = bytes | 0x2020202020202020u;
    // The slot holds 30 letters and the NUL: the last eight go as seven.
    if (length < 24) {
      std::memcpy(word + length, &lower, 8);
    } else {
      std::memcpy(word + length, &lower, 7);
    }
    const uint64_t apostrophes = apostrophe_bytes(bytes);
    if (length == 0) first_apostrophes = apostrophes;
    const uint64_t ends = ~(letter_bytes(bytes, lower) | apostrophes) & kTopBits;
    if (ends != 0) {
      length += static_cast<size_t>(std::countr_zero(ends)) / 8;
      break;
    }
    length += 8;
    // Past 30 letters the word is too long, whatever follows.
    if (length > kMaxListWord) break;
  }
  const uint8_t* const after = at + length;
  if (length == 0 || length > kMaxListWord || after == stop || *after != '\n' ||
      (word[0] == 'z' && word[1] == 'z' && word[2] == 'z')) {
    return check_line_slowly(console, text, end, position, letter, word);
  }
  *letter = function == 'a' ? 'A' : 'D';
  word[length] = '\0';
  // A key is made of letters: an apostrophe among the first three is 'q'.
  if ((first_apostrophes & 0x808080u) != 0) {
    for (size_t i = 0; i < 3 && i < length; ++i) {
      if (word[i] == '\'') word[i] = 'q';
    }
  }
  *position = static_cast<uint16_t>(after + 1 - text);
  return LineCheck::kRecord;
}

}  // namespace

LineCheck check_line(Console& console, const uint8_t* text, uint16_t end,
                     uint16_t* position, char* letter, char* word) {
  return check_one_line(console, text, end, position, letter, word);
}

int16_t check_lines(Console& console, const uint8_t* text, uint16_t end,
                    uint16_t* position, int16_t lines, RecordTables& records) {
  int16_t count = 0;
  for (int16_t line = 0; line < lines; ++line) {
    const LineCheck checked = check_one_line(
        console, text, end, position, &records.letters[count], records.words[count]);
    if (checked == LineCheck::kRecord) ++count;
    if (checked == LineCheck::kNoLine) break;
  }
  return count;
}

}  // namespace dorvant
