// The cursor state of the merge pass over one block.
//
// While a block is loaded, its new form is the first output_fill bytes of
// the OutputBuffer followed by the BlockBuffer from copy_mark to
// block_length. The BlockBuffer bytes in front of copy_mark are dealt with
// and free to be written over.
//
// An entry coded afresh normally goes back into the BlockBuffer so that it
// ends where its old bytes ended. When it needs more room than lies in front
// of that end, it is held instead as the last entry_length bytes of the
// OutputBuffer; entry_position and copy_mark then stand at the end of its
// old bytes, where the next entry begins.
#ifndef DORVANT_MERGE_MERGE_STATE_H_
#define DORVANT_MERGE_MERGE_STATE_H_

#include <cstdint>

#include "dictionary/entry_coding.h"

namespace dorvant {

constexpr int16_t kNoBlock = 10000;

// The word against which a block's new first entry is coded: it shares no
// leading letter with any word, so the entry gets the prefix count 0.
constexpr char kNoWord[] = "???";

struct MergeState {
  int16_t current_block = kNoBlock;
  int32_t input_position = 0;   // where the next read of the source begins
  uint16_t block_length = 0;    // bytes of the current block in BlockBuffer
  uint16_t entry_position = 0;  // offset of the current entry
  int32_t entry_length = 0;
  uint16_t copy_mark = 0;       // BlockBuffer bytes before it are dealt with
  uint16_t output_fill = 0;     // bytes in the OutputBuffer
  int16_t first_entry_flag = 0; // the entry at position 0 is decoded already
  bool entry_held = false;      // the current entry is the OutputBuffer's tail
  int32_t source_size = 0;      // bytes of the source, for the last block
  int32_t last_block_start = 0; // where the dictionary's last block begins
  // Growth of the blocks before the dictionary's last block: how far the
  // last block's start has moved in the target.
  int32_t shift_before_last = 0;
  char deletion_reference[kPreviousWordSize] = {};
  // The letters of WordBuffers::current_word, which the editor keeps with
  // it, so that no edit measures the word again.
  int32_t current_length = 0;
  // How many first letters the word that locate_word stopped for shares
  // with current_word.
  int32_t current_shared = 0;
};

// Where the current entry's old bytes end, which is where the next entry of
// the BlockBuffer begins.
inline uint32_t entry_end(const MergeState& merge) {
  if (merge.entry_held) return merge.entry_position;
  return merge.entry_position + static_cast<uint32_t>(merge.entry_length);
}

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_STATE_H_
