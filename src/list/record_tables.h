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

// A line that gave a record, as the line check leaves it: the stored word
// written over the line's word in the list text, NUL-terminated (over the
// line feed or the byte behind the word), its function letter ('A' or 'D')
// in the byte in front of it. The number holds the word's first six bytes
// big-endian (zeros from the word's end on) above the word's offset in the
// text, so that numbers order as their words do wherever those six bytes
// differ, and records of one word by their lines.
using LineRecord = uint64_t;

constexpr int kLinePrefixBytes = 6;
constexpr LineRecord kLineOffsetBits = 0xFFFF;

// The record of a NUL-terminated stored word that stands at offset in the
// text; no byte past its NUL is read.
inline LineRecord line_record(const char* word, uint16_t offset) {
  LineRecord record = 0;
  for (int i = 0; i < kLinePrefixBytes && word[i] != '\0'; ++i) {
    record |= LineRecord{static_cast<unsigned char>(word[i])} << (56 - 8 * i);
  }
  return record | offset;
}

inline uint16_t word_offset(LineRecord record) {
  return static_cast<uint16_t>(record & kLineOffsetBits);
}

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
