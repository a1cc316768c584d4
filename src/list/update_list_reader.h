// Reading KALDER.ADD: one read of at most 14990 bytes into the BlockBuffer,
// its lines split where they lie, and each line checked into a ListRecord.
#ifndef DORVANT_LIST_UPDATE_LIST_READER_H_
#define DORVANT_LIST_UPDATE_LIST_READER_H_

#include <cstdint>

#include "run/run.h"

namespace dorvant {

// Reads the list into the BlockBuffer and counts its lines (at most 500).
// Ends the run with exit 7 when the list delivers no data.
void read_update_list(Run& run);

// The line walk: every line checked, accepted lines stored as records in
// line order. Ends the run with exit 8 when no line gives a record.
void walk_lines(Run& run);

}  // namespace dorvant

#endif  // DORVANT_LIST_UPDATE_LIST_READER_H_
