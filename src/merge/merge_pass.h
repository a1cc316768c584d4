// The merge pass: the ordered records applied to the dictionary in one
// forward pass from the source (the backup's bytes, whole in memory) to the
// target, the new dictionary's image in memory (merge/dictionary_image.h).
// Blocks with records are loaded, walked once, edited and appended; the
// untouched bytes between them are copied. Where the source lies in the
// image's own memory, the untouched bytes in front of the first edited block
// and behind the last stay where they are, parts of the image.
//
// The pass reports each record's disposition through the reporter and
// returns how it ended: a source that ends before its header or a block
// does, a malformed entry or misplaced block in the source, or an image
// that would pass its size, stops it with that failure. It makes no file
// operation and touches nothing but the context's memory, so that it may
// run beside the thread that does the run's file work.
#ifndef DORVANT_MERGE_MERGE_PASS_H_
#define DORVANT_MERGE_MERGE_PASS_H_

#include <cstdint>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "merge/dictionary_image.h"
#include "merge/merge_records.h"
#include "merge/merge_state.h"
#include "merge/rebuild_outcome.h"
#include "merge/record_report.h"

namespace dorvant {

// What the pass works on; the run owns all of it.
struct MergeContext {
  const uint8_t* source;  // the source's bytes, from its first
  int32_t source_size;
  DictionaryImage& target;
  uint8_t* block_buffer;   // BlockBuffer, 15000 bytes
  uint8_t* output_buffer;  // OutputBuffer, 15000 bytes
  BlockIndex& index;
  WordBuffers& words;
  MergeRecords records;
  MergeState& state;
  RecordReporter& reporter;
};

// Decodes the source's header into the index and starts the image with
// its placeholder. A source that ends before its header does, or whose
// counts do not fit the tables, fails the source's read.
RebuildOutcome start_merge(MergeContext& merge);

// The pass itself, after start_merge.
RebuildOutcome merge_pass(MergeContext& merge);

// After the pass: the rest of the source, from where the pass left it,
// onto the image (left where it is when the source lies in the image's
// memory).
RebuildOutcome copy_rest(MergeContext& merge);

// The whole new dictionary in the image: start_merge, the pass, the rest,
// and the final header.
RebuildOutcome merge_into_image(MergeContext& merge);

// About how many instructions merge_into_image will take, from the bytes
// of the blocks that the records reach (each walked once, about four
// instructions a byte), the records' edits and the copy of the bytes
// between the first of those blocks and the last; 0
// when the source's header cannot be read. Decodes the header into
// merge.index, as start_merge does again; changes nothing else.
//
// With enough given, counts only until the estimate reaches it, and gives
// then enough or more (where the records' edits alone reach it, before the
// header is looked at, whether it can be read or not); below enough, the
// whole estimate.
int64_t merge_work(const MergeContext& merge,
                   int64_t enough = INT64_MAX);

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_PASS_H_
