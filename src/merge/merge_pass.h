// The merge pass: the ordered records applied to the dictionary in one
// forward pass from the source (the backup) to the target, the new
// dictionary's image in memory (merge/dictionary_image.h). Untouched bytes
// are copied; blocks with records are loaded, walked once, edited and
// appended.
//
// The pass reports each record's disposition through the reporter and
// returns how it ended: a read or position request that fails or comes up
// short, a malformed entry or misplaced block in the source, or an image
// that would pass its size, stops it with that failure. Nothing outside
// the image is written.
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
#include "platform/platform.h"

namespace dorvant {

// What the pass works on; the run owns all of it.
struct MergeContext {
  Platform& platform;
  Handle source;
  DictionaryImage& target;
  uint8_t* block_buffer;   // BlockBuffer, 15000 bytes
  uint8_t* output_buffer;  // OutputBuffer, 15000 bytes
  BlockIndex& index;
  WordBuffers& words;
  MergeRecords records;
  MergeState& state;
  RecordReporter& reporter;
};

RebuildOutcome merge_pass(MergeContext& merge);

// After the pass: the rest of the source, from where the pass left it to
// the end that its size gives, onto the image.
RebuildOutcome copy_rest(MergeContext& merge);

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_PASS_H_
