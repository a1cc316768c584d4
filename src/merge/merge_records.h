// The ordered requests that the merge pass applies, as the list stage
// leaves them: count words in slots of word_slot bytes (each NUL-terminated,
// in stored form, ascending), their function letters ('A' or 'D') and their
// keys. The pass only reads them.
#ifndef DORVANT_MERGE_MERGE_RECORDS_H_
#define DORVANT_MERGE_MERGE_RECORDS_H_

#include <cstddef>
#include <cstdint>

namespace dorvant {

struct MergeRecords {
  const char* words;
  size_t word_slot;
  const char* letters;
  const int16_t* keys;
  int16_t count;

  const char* word(int16_t record) const {
    return words + static_cast<size_t>(record) * word_slot;
  }
};

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_RECORDS_H_
