// The merge pass: the ordered records applied to the dictionary in one
// forward pass from the source (the backup) to the target (the new
// KALDER.DIC). Untouched bytes are copied; blocks with records are loaded,
// walked once, edited and written out.
//
// A read, write or position request that fails or comes up short, or a
// malformed entry in a loaded block, ends the run with exit code 9.
#ifndef DORVANT_MERGE_MERGE_PASS_H_
#define DORVANT_MERGE_MERGE_PASS_H_

#include <cstdint>

#include "run/run.h"

namespace dorvant {

void merge_pass(Run& run);

// Walks the loaded block forward from the current entry to the first entry
// whose word is not smaller than the record's. 0: the record's word is the
// current entry's; 1: it comes before the current entry; -1: it comes after
// the block's last entry (the walk stays on that entry).
int16_t locate_word(Run& run, int16_t record);

// Writes the current block's new form to the target.
void flush_block(Run& run);

// Decodes the entry at position of the loaded block; a malformed entry ends
// the run with exit code 9.
int32_t decode_block_entry(Run& run, uint16_t position);

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_PASS_H_
