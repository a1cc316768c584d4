#include "list/line_check.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dictionary/block_index.h"
#include "list/record_tables.h"

namespace dorvant {

namespace {

// Sixteen bytes as one value (a vector type of GCC and clang, made of
// whatever the processor has): comparisons give 0xFF in each byte where
// they hold.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

Bytes16 sixteen_bytes(const uint8_t* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// 0xFF in each byte that is an ASCII letter or an apostrophe.
Bytes16 word_bytes(Bytes16 bytes, Bytes16 lower) {
  const Bytes16 letters = reinterpret_cast<Bytes16>(
      static_cast<Bytes16>(lower - 'a') < 26);
  return letters | reinterpret_cast<Bytes16>(bytes == '\'');
}

// The place of the first byte of sixteen that is not 0xFF; 16 when all are.
size_t first_other(Bytes16 marks) {
#if defined(__SSE2__)
  // One bit a byte; the bits above the sixteen stand for the end.
  const unsigned others = ~static_cast<unsigned>(
      _mm_movemask_epi8(reinterpret_cast<__m128i>(marks)));
  return static_cast<size_t>(std::countr_zero(others));
#else
  const Halves halves = reinterpret_cast<Halves>(~marks);
  if (halves[0] != 0) return static_cast<size_t>(std::countr_zero(halves[0])) / 8;
  if (halves[1] != 0) return 8 + static_cast<size_t>(std::countr_zero(halves[1])) / 8;
  return 16;
#endif
}

// 0xFF in the first count of sixteen bytes, count at most 16.
Bytes16 first_bytes(size_t count) {
  static constexpr uint8_t kMarks[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return sixteen_bytes(kMarks + 16 - count);
}

struct Checked {
  LineCheck result;
  uint16_t next;        // the position behind the line's feed
  LineRecord record;    // on kRecord
};

// The message shows the whole line as it stands, leading blanks included;
// it is text from the list, not the run's own.
Checked skip_line(Console& console, const char* format, const uint8_t* line,
                  uint16_t length, uint16_t next) {
  say_outside(console, format, reinterpret_cast<const char*>(line), length);
  return {LineCheck::kSkipped, next, 0};
}

// Any line, its end found first and each rule looked at in turn: the lines
// that the one pass below leaves (blank or skipped lines, a function letter
// without a blank behind it, a word not ended by the line's feed).
[[gnu::noinline]] Checked check_line_slowly(Console& console, uint8_t* text,
                                            uint16_t end, uint16_t position) {
  // An empty rest has no line, and may have no memory behind it to search.
  if (position >= end) return {LineCheck::kNoLine, position, 0};
  uint8_t* const line = text + position;
  const void* feed = std::memchr(line, '\n', static_cast<size_t>(end - position));
  if (feed == nullptr) return {LineCheck::kNoLine, position, 0};
  const uint16_t length =
      static_cast<uint16_t>(static_cast<const uint8_t*>(feed) - line);
  const uint16_t next = static_cast<uint16_t>(position + length + 1);

  uint16_t at = 0;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) return {LineCheck::kSkipped, next, 0};
  const uint8_t function = line[at] | 0x20;
  if (function != 'a' && function != 'd') {
    return skip_line(console,
                     "\n   Invalid function designation. -->%s<-- Skipping record",
                     line, length, next);
  }
  ++at;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) {
    return skip_line(console,
                     "\n   No word following function.   -->%s<-- Skipping record",
                     line, length, next);
  }
  // Whatever follows the word counts towards its length.
  const uint16_t word_length = static_cast<uint16_t>(length - at);
  if (word_length > kMaxListWord) {
    return skip_line(console,
                     "\n   This word is too long.        -->%s<-- Skipping record",
                     line, length, next);
  }
  // Made aside, so that a skipped line's message shows it as it stands.
  char word[kWordSlotSize] = {};
  if (!stored_form(line + at, word_length, word)) {
    return skip_line(console,
                     "\n   Non-alpha characters in word. -->%s<-- Skipping record",
                     line, length, next);
  }
  if (word[0] == 'z' && word[1] == 'z' && word[2] == 'z') {
    return skip_line(console,
                     "\n All words above 'zzz' accepted. -->%s<-- Skipping record",
                     line, length, next);
  }
  // The word and its NUL take the word's bytes and the feed; the letter
  // takes the byte in front, a blank or the function letter itself.
  std::memcpy(line + at, word, word_length + 1u);
  line[at - 1] = function == 'a' ? 'A' : 'D';
  return {LineCheck::kRecord, next,
          line_record(word, static_cast<uint16_t>(position + at))};
}

// Most lines are a function letter, a blank and a word of letters up to
// the line feed: those are checked in one pass, the word sixteen bytes at a
// time up to the first byte that is no letter or apostrophe, and written
// lowered over itself once the line is found good. Any other line is
// checked again slowly. Near the end of the text the word is read from a
// copy, zeros behind it, and written back with its NUL alone.
[[gnu::always_inline]] inline Checked check_one_line(Console& console,
                                                     uint8_t* text,
                                                     uint16_t end,
                                                     uint16_t position) {
  if (end - position < 3) return check_line_slowly(console, text, end, position);
  uint8_t* const line = text + position;
  const uint8_t function = line[0] | 0x20;
  if ((function != 'a' && function != 'd') || line[1] != ' ') {
    return check_line_slowly(console, text, end, position);
  }
  uint8_t* const word = line + 2;
  // The longest word and the byte behind it, in two loads.
  const size_t room = static_cast<size_t>(end - position - 2);
  uint8_t near_end[32];
  uint8_t* bytes = word;
  if (room < sizeof near_end) {
    std::memset(near_end, 0, sizeof near_end);
    std::memcpy(near_end, word, room);
    bytes = near_end;
  }
  const Bytes16 first = sixteen_bytes(bytes);
  const Bytes16 first_lower = first | 0x20;
  const Bytes16 apostrophes = reinterpret_cast<Bytes16>(first == '\'');
  size_t length = first_other(word_bytes(first, first_lower));
  Bytes16 second = {};
  Bytes16 second_lower = {};
  if (length == 16) {
    second = sixteen_bytes(bytes + 16);
    second_lower = second | 0x20;
    length = 16 + first_other(word_bytes(second, second_lower));
  }
  const uint64_t lowered = reinterpret_cast<Halves>(first_lower)[0];
  // Past 30 letters the word is too long, whatever follows. A word ended
  // by its feed has a 'z' in its first three places only where it has
  // them: the feed, lowered, is no 'z'.
  if (length == 0 || length > kMaxListWord || length >= room ||
      bytes[length] != '\n' || (lowered & 0xFFFFFF) == 0x7A7A7A) {
    return check_line_slowly(console, text, end, position);
  }

  uint64_t prefix;  // the word's first eight bytes, zeros from its end on
  if (length < 16) {
    const Bytes16 letters = first_lower & first_bytes(length);
    const Bytes16 stored = letters | (first & ~first_bytes(length + 1));
    std::memcpy(bytes, &stored, sizeof stored);
    prefix = reinterpret_cast<Halves>(letters)[0];
  } else {
    std::memcpy(bytes, &first_lower, sizeof first_lower);
    const size_t rest = length - 16;
    const Bytes16 stored = (second_lower & first_bytes(rest)) |
                           (second & ~first_bytes(rest + 1));
    std::memcpy(bytes + 16, &stored, sizeof stored);
    prefix = lowered;
  }
  // A key is made of letters: an apostrophe among the first three is 'q'.
  if ((reinterpret_cast<Halves>(apostrophes)[0] & 0xFFFFFF) != 0) {
    for (size_t i = 0; i < 3 && i < length; ++i) {
      if (bytes[i] == '\'') bytes[i] = 'q';
    }
    uint64_t fixed;
    std::memcpy(&fixed, bytes, sizeof fixed);
    prefix = length < 8 ? fixed & ((uint64_t{1} << (8 * length)) - 1) : fixed;
  }
  if (bytes != word) std::memcpy(word, bytes, length + 1);
  line[1] = function == 'a' ? 'A' : 'D';
  const uint16_t offset = static_cast<uint16_t>(position + 2);
  if constexpr (std::endian::native == std::endian::little) {
    prefix = __builtin_bswap64(prefix);
  }
  return {LineCheck::kRecord, static_cast<uint16_t>(offset + length + 1),
          (prefix & ~kLineOffsetBits) | offset};
}

}  // namespace

LineCheck check_line(Console& console, uint8_t* text, uint16_t end,
                     uint16_t* position, LineRecord* record) {
  const Checked checked = check_one_line(console, text, end, *position);
  *position = checked.next;
  if (checked.result == LineCheck::kRecord) *record = checked.record;
  return checked.result;
}

int16_t check_lines(Console& console, uint8_t* text, uint16_t end,
                    uint16_t* position, int16_t lines, LineRecord* records) {
  int16_t count = 0;
  uint16_t at = *position;
  for (int16_t line = 0; line < lines; ++line) {
    const Checked checked = check_one_line(console, text, end, at);
    at = checked.next;
    if (checked.result == LineCheck::kRecord) records[count++] = checked.record;
    if (checked.result == LineCheck::kNoLine) break;
  }
  *position = at;
  return count;
}

}  // namespace dorvant
