#include "merge/rebuild_finish.h"

#include <cstring>

#include "dictionary/header_io.h"
#include "dictionary/limits.h"

namespace dorvant {

RebuildOutcome finish_rebuild(DictionaryImage& image, BlockIndex& index) {
  commit_offsets(index);
  if (index.wrap_count > kMaxWraps) {
    return rebuild_fault(RebuildFault::kPastReach);
  }

  // The blocks' positions in the image as the pass put them.
  int32_t starts[kMaxBlocks];
  block_starts(index, starts);
  // The header grows by a wrap entry for each segment that the last block
  // start newly reaches. Moving the blocks behind it could in principle
  // carry that start over one more boundary, so the shift grows until the
  // header fits.
  int32_t shift = 0;
  while (header_size(index) > starts[0] + shift) {
    shift = header_size(index) - starts[0];
    for (int b = 0; b < index.block_count; ++b) {
      index.working_offsets[b] = static_cast<uint16_t>(starts[b] + shift);
    }
    commit_offsets(index);
    if (index.wrap_count > kMaxWraps) {
      return rebuild_fault(RebuildFault::kPastReach);
    }
  }
  if (shift > 0) {
    // The header goes in front of the image's parts; the blocks' bytes
    // stay where they are and only their positions move.
    encode_header(index, image.grown_header);
    if (image.length < starts[0] ||
        !put_header_in_front(image, starts[0], image.grown_header,
                             header_size(index))) {
      return rebuild_fault(RebuildFault::kPastReach);
    }
    return {};
  }
  // The header is no longer than the room in front of the first block,
  // which the first part holds.
  if (image.part_count == 0 || image.parts[0].length < header_size(index)) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  encode_header(index, image.bytes + image.header_at);
  return {};
}

}  // namespace dorvant
