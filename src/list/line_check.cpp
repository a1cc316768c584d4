#include "list/line_check.h"

#include "dictionary/block_index.h"
#include "list/record_tables.h"

namespace dorvant {

namespace {

// The message shows the whole line as it stands, leading blanks included;
// it is text from the list, not the run's own.
LineCheck skip_line(Console& console, const char* format, const uint8_t* line,
                  uint16_t length) {
  say_outside(console, format, reinterpret_cast<const char*>(line), length);
  return LineCheck::kSkipped;
}

}  // namespace

LineCheck check_line(Console& console, const uint8_t* line, uint16_t length,
                   char* letter, char* word, uint16_t* line_position) {
  *line_position = static_cast<uint16_t>(*line_position + length + 1);

  uint16_t at = 0;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) return LineCheck::kSkipped;

  uint8_t function = line[at];
  if (function == 'A' || function == 'a') {
    *letter = 'A';
  } else if (function == 'D' || function == 'd') {
    *letter = 'D';
  } else {
    return skip_line(console,
                     "\n   Invalid function designation. -->%s<-- Skipping record",
                     line, length);
  }

  ++at;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) {
    return skip_line(console,
                     "\n   No word following function.   -->%s<-- Skipping record",
                     line, length);
  }

  // Whatever follows the word counts towards its length.
  uint16_t word_length = static_cast<uint16_t>(length - at);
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

}  // namespace dorvant
