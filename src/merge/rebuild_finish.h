// The end of a rebuild: the working offsets committed and the final header
// written over the placeholder at the start of the target.
//
// When the blocks now reach a segment more than before, the final header is
// longer than the placeholder: the blocks are then moved back in the target
// to make room for it, and every offset follows.
#ifndef DORVANT_MERGE_REBUILD_FINISH_H_
#define DORVANT_MERGE_REBUILD_FINISH_H_

#include <cstdint>

#include "dictionary/block_index.h"
#include "merge/rebuild_outcome.h"
#include "platform/platform.h"

namespace dorvant {

// Commits the offsets, makes room for a header that grew, and writes the
// final header to target (KALDER.DIC), moving blocks through buffer (15000
// bytes). Fails when the header cannot be written whole or the blocks reach
// past the format's 20 segments.
RebuildOutcome finish_rebuild(Platform& platform, Handle target,
                              uint8_t* buffer, BlockIndex& index);

}  // namespace dorvant

#endif  // DORVANT_MERGE_REBUILD_FINISH_H_
