// The end of a rebuild: the working offsets committed and the final header
// put over the placeholder at the start of the image.
//
// When the blocks now reach a segment more than before, the final header is
// longer than the placeholder: the blocks are then moved back in the image
// to make room for it, and every offset follows.
#ifndef DORVANT_MERGE_REBUILD_FINISH_H_
#define DORVANT_MERGE_REBUILD_FINISH_H_

#include "dictionary/block_index.h"
#include "merge/dictionary_image.h"
#include "merge/rebuild_outcome.h"

namespace dorvant {

// Commits the offsets, makes room for a header that grew, and puts the
// final header at the start of the image. Fails when the blocks reach past
// the format's 20 segments.
RebuildOutcome finish_rebuild(DictionaryImage& image, BlockIndex& index);

}  // namespace dorvant

#endif  // DORVANT_MERGE_REBUILD_FINISH_H_
