// The cursor state of the merge pass over one block.
#ifndef DORVANT_MERGE_MERGE_STATE_H_
#define DORVANT_MERGE_MERGE_STATE_H_

#include <cstdint>

namespace dorvant {

constexpr int16_t kNoBlock = 10000;

struct MergeState {
  int16_t current_block = kNoBlock;
  int32_t input_position = 0;   // where the next read of the source begins
  uint16_t block_length = 0;    // bytes of the current block in BlockBuffer
  uint16_t entry_position = 0;  // offset of the current entry
  int32_t entry_length = 0;
  uint16_t copy_mark = 0;       // BlockBuffer bytes before it are dealt with
  uint16_t output_fill = 0;     // bytes in the OutputBuffer
  int16_t first_entry_flag = 0;
};

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_STATE_H_
