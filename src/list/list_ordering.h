// Ordering the records: the line walk, a stable sort by word, repeated
// words dropped (the earliest line's record kept), and each word's key.
//
// Words compare byte by byte as unsigned values, a word before any longer
// word that it begins: the order in which the merge meets the dictionary.
#ifndef DORVANT_LIST_LIST_ORDERING_H_
#define DORVANT_LIST_LIST_ORDERING_H_

#include "list/record_tables.h"
#include "list/update_list_reader.h"

namespace dorvant {

// Runs the line walk, then sorts, drops repeats, keys the records and
// reports their count. kNoRecords, from the walk, when no line gives a
// record.
ListOutcome order_records(ListContext& list);

// Sorts the records' words and letters by word, stably, keeps the first
// record of each word and sets its key: count becomes the number of words.
// What the slots past the new count hold is left unsaid.
void sort_records(RecordTables& records);

}  // namespace dorvant

#endif  // DORVANT_LIST_LIST_ORDERING_H_
