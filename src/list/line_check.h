// Checking one line of the update list: the function letter, the word and
// its stored form (lower case, an apostrophe in the first three places as
// 'q'), or the message that tells why the line is skipped.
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
// the line), and moves *position past that feed. A line of a function
// letter, blanks and a word is looked at once, its end found as its word is
// formed. On kRecord letter holds 'A'
// or 'D' and word the stored word, NUL-terminated, in its 31-byte slot. On
// kSkipped the line was skipped, with its message unless it was blank;
// letter and word may then hold part of it. No byte at or past text + end
// is read.
LineCheck check_line(Console& console, const uint8_t* text, uint16_t end,
                     uint16_t* position, char* letter, char* word);

// check_line on each of lines lines from *position on, their records put
// in records' tables from the first slot on, in line order; stops at a
// line without a feed. Returns the count of records.
int16_t check_lines(Console& console, const uint8_t* text, uint16_t end,
                    uint16_t* position, int16_t lines, RecordTables& records);

}  // namespace dorvant

#endif  // DORVANT_LIST_LINE_CHECK_H_
