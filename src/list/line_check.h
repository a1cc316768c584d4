// Checking one line of the update list: the function letter, the word and
// its stored form (lower case, an apostrophe in the first three places as
// 'q'), or the message that tells why the line is skipped.
#ifndef DORVANT_LIST_LINE_CHECK_H_
#define DORVANT_LIST_LINE_CHECK_H_

#include <cstdint>

#include "platform/console.h"

namespace dorvant {

enum class LineCheck : uint8_t {
  kSkipped,  // blank, or skipped with its message
  kRecord,   // the line gave a record
};

// Checks the line of length bytes at line (its line feed not included; any
// byte, NUL among them, belongs to the line). Moves line_position past the
// line and its line feed. On kRecord letter holds 'A' or 'D' and word the
// stored word, NUL-terminated, in its 31-byte slot. On kSkipped the line
// was skipped, with its message unless it was blank; letter and word may
// then hold part of it.
LineCheck check_line(Console& console, const uint8_t* line, uint16_t length,
                   char* letter, char* word, uint16_t* line_position);

}  // namespace dorvant

#endif  // DORVANT_LIST_LINE_CHECK_H_
