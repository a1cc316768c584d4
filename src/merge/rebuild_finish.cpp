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
    if (image.length < starts[0] || shift > kMaxImageBytes - image.length) {
      return rebuild_fault(RebuildFault::kPastReach);
    }
    std::memmove(image.bytes + starts[0] + shift, image.bytes + starts[0],
                 static_cast<size_t>(image.length - starts[0]));
    image.length += shift;
  }
  encode_header(index, image.bytes);
  return {};
}

}  // namespace dorvant
