// The three edits of a loaded block: a word added before the current entry
// (insert_entry), after the block's last entry (append_entry), and the
// current entry deleted (delete_entry).
//
// The edits read and write no file and print nothing: each builds the
// block's new front part in the OutputBuffer, codes the entry that follows
// the change afresh, and returns what it did and by how much the block
// grew. The merge pass moves the later blocks' offsets by that change and
// reports the record. An edit that would make the block longer than 15000
// bytes, or carry a block start past the format's reach, is refused and
// leaves the block and the walk as they were.
#ifndef DORVANT_MERGE_BLOCK_EDITS_H_
#define DORVANT_MERGE_BLOCK_EDITS_H_

#include <cstdint>
#include <limits>

#include "dictionary/entry_coding.h"
#include "merge/merge_state.h"

namespace dorvant {

// The loaded block and what its edits work with.
struct BlockEditor {
  uint8_t* block_buffer;   // the block as loaded, 15000 bytes
  uint8_t* output_buffer;  // the block's new front part, 15000 bytes
  MergeState& state;
  WordBuffers& words;
};

enum class EditResult : uint8_t {
  kDone,
  kBlockFull,       // the block would pass 15000 bytes
  kDictionaryFull,  // the growth would pass reach_room
  kDamaged,         // the entry after a deleted one is outside the format
};

struct EditOutcome {
  EditResult result = EditResult::kDone;
  int32_t change = 0;  // bytes the block grew by (negative: shrank)
};

// reach_room: by how many bytes the block may still grow before the
// dictionary's last block would begin past the format's reach.
constexpr int32_t kNoReachLimit = std::numeric_limits<int32_t>::max();

EditOutcome insert_entry(BlockEditor& editor, const char* word,
                         int32_t reach_room);
EditOutcome append_entry(BlockEditor& editor, const char* word,
                         int32_t reach_room);
EditOutcome delete_entry(BlockEditor& editor, int32_t reach_room);

}  // namespace dorvant

#endif  // DORVANT_MERGE_BLOCK_EDITS_H_
