// Ordering the records: the line walk, a stable sort by word, repeated
// words dropped (the earliest line's record kept), and each word's key.
//
// Words compare byte by byte as unsigned values, a word before any longer
// word that it begins: the order in which the merge meets the dictionary.
#ifndef DORVANT_LIST_LIST_ORDERING_H_
#define DORVANT_LIST_LIST_ORDERING_H_

#include <cstdint>

#include "list/record_tables.h"
#include "list/update_list_reader.h"

namespace dorvant {

// Runs the line walk, then sorts, drops repeats, keys the records and
// reports their count. kNoRecords, from the walk, when no line gives a
// record.
ListOutcome order_records(ListContext& list);

// Sorts the records.count checked lines by word, stably, and puts the
// first record of each word in the record tables with its key, copied
// from the list text of length bytes where the line check left it: count
// becomes the number of words. The lines' numbers are reordered. What the
// slots past the new count hold is left unsaid.
void sort_records(const uint8_t* text, uint16_t length, LineRecord* lines,
                  RecordTables& records);

}  // namespace dorvant

#endif  // DORVANT_LIST_LIST_ORDERING_H_
