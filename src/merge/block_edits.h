// The three edits of a loaded block: a word added before the current entry
// (insert_entry), after the block's last entry (append_entry), and the
// current entry deleted (delete_entry).
//
// Each writes its message, builds the block's new front part in the
// OutputBuffer, codes the entry that follows the change afresh, and moves
// the working offsets of the later blocks by the change in length. An
// addition that would make the block longer than 15000 bytes, or carry a
// block start past the format's reach, is refused with a message instead.
#ifndef DORVANT_MERGE_BLOCK_EDITS_H_
#define DORVANT_MERGE_BLOCK_EDITS_H_

#include <cstdint>

#include "run/run.h"

namespace dorvant {

void insert_entry(Run& run, int16_t record, int16_t block);
void append_entry(Run& run, int16_t record, int16_t block);
void delete_entry(Run& run, int16_t record, int16_t block);

}  // namespace dorvant

#endif  // DORVANT_MERGE_BLOCK_EDITS_H_
