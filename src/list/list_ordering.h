// Ordering the records: the line walk, a stable sort by word, repeated
// words dropped (the earliest line's record kept), and each word's key.
//
// Words compare byte by byte as unsigned values, a word before any longer
// word that it begins: the order in which the merge meets the dictionary.
#ifndef DORVANT_LIST_LIST_ORDERING_H_
#define DORVANT_LIST_LIST_ORDERING_H_

#include "run/run.h"

namespace dorvant {

// Runs the line walk (exit 8 when no line gives a record), then sorts,
// drops repeats, keys the records and reports their count.
void order_records(Run& run);

}  // namespace dorvant

#endif  // DORVANT_LIST_LIST_ORDERING_H_
