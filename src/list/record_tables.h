// The record tables: the accepted requests of the update list, a function
// letter and a word in stored form each, and each word's key.
#ifndef DORVANT_LIST_RECORD_TABLES_H_
#define DORVANT_LIST_RECORD_TABLES_H_

#include <cstdint>

namespace dorvant {

constexpr int kMaxRecords = 500;
constexpr int kWordSlotSize = 31;  // 30 letters and the NUL
constexpr int kMaxListWord = 30;

// Only the first count records of each table are ever set or read, so the
// tables are left as they come (value-initialise the struct for zeros): a
// run of one record then touches one page of them, not five. A slot's
// bytes after its word's NUL are not defined.
struct RecordTables {
  char words[kMaxRecords][kWordSlotSize];
  char letters[kMaxRecords];  // 'A' or 'D'
  int16_t keys[kMaxRecords];
  int16_t count = 0;
};

// The list text while its lines are checked.
struct ListText {
  uint16_t length = 0;      // bytes delivered by the one read
  int16_t line_count = 0;   // line feeds found, at most 500
  uint16_t line_position = 0;
  // Lines read when the read stopped inside the list, else 0.
  int16_t read_up_to = 0;
  // Lines with a request that will not be applied: past the 500th, or cut
  // off by the read. (A line skipped with its own message is no request.)
  int16_t not_used = 0;
};

}  // namespace dorvant

#endif  // DORVANT_LIST_RECORD_TABLES_H_
