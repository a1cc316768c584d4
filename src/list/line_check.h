// Checking one line of the update list: the function letter, the word and
// its stored form (lower case, an apostrophe in the first three places as
// 'q'), or the message that tells why the line is skipped. The stored word
// is left in the list text where the line had its word, so that ordering
// the records moves numbers, and each word is copied once, into its place
// in the record tables.
#ifndef DORVANT_LIST_LINE_CHECK_H_
#define DORVANT_LIST_LINE_CHECK_H_

#include <cstdint>

#include "list/record_tables.h"
#include "platform/console.h"

namespace dorvant {

enum class LineCheck : uint8_t {
  kSkipped,  // blank, or skipped with its message
  kRecord,   // the line gave a record
  kNoLine,   // no line feed before the end of the text: nothing checked
};

// Checks the line that begins at text + *position: the bytes up to the
// first line feed before text + end (any byte, NUL among them, belongs to
// the line), and moves *position past that feed. On kRecord the line's
// word is replaced by its stored form, NUL-terminated, with 'A' or 'D' in
// the byte in front of it, and record names it (see LineRecord). On
// kSkipped the line was skipped, with its message unless it was blank, and
// the text is as it was. No byte at or past text + end is read, and none
// outside the line is written.
LineCheck check_line(Console& console, uint8_t* text, uint16_t end,
                     uint16_t* position, LineRecord* record);

// check_line on each of lines lines from *position on, their records put
// in records from the first on, in line order; stops at a line without a
// feed. Returns the count of records.
int16_t check_lines(Console& console, uint8_t* text, uint16_t end,
                    uint16_t* position, int16_t lines, LineRecord* records);

}  // namespace dorvant

#endif  // DORVANT_LIST_LINE_CHECK_H_
