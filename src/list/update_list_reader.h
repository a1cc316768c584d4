// Reading KALDER.ADD: one read of at most 14990 bytes into the BlockBuffer,
// its lines counted where they lie, and the line walk that checks each line
// into a ListRecord.
//
// A line is the text before a line feed, whatever bytes it holds: a NUL in
// a line is one of its characters, not its end, so the list text keeps its
// line feeds and each line is measured up to its own.
#ifndef DORVANT_LIST_UPDATE_LIST_READER_H_
#define DORVANT_LIST_UPDATE_LIST_READER_H_

#include <cstdint>

#include "run/run.h"

namespace dorvant {

constexpr int16_t kMaxListLines = 500;

// Reads the list into the BlockBuffer and counts its lines (at most 500).
// A last line without a line feed counts when the read reached the end of
// the list; when the read stopped inside the list, the part after its last
// line feed is not taken, and a message says up to which line the list was
// read. Ends the run with exit 7 when the list delivers no data or cannot
// be read.
void read_update_list(Run& run);

// The line walk: every line checked, accepted lines stored as records in
// line order; lines skipped with a message count as requests not applied.
// Ends the run with exit 8 when no line gives a record.
void walk_lines(Run& run);

}  // namespace dorvant

#endif  // DORVANT_LIST_UPDATE_LIST_READER_H_
