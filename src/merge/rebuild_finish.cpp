#include "merge/rebuild_finish.h"

#include "dictionary/header_io.h"
#include "dictionary/limits.h"

namespace dorvant {
namespace {

RebuildOutcome target_failure(FileOperation operation) {
  return file_failure(operation, RebuildFile::kTarget);
}

// Moves the target's bytes from position from to its end by shift bytes
// towards the end, last bytes first so that nothing is overwritten before
// it is read. The target is written only, so its bytes are read back
// through a second handle on the same file.
RebuildOutcome move_blocks(Platform& platform, Handle target, uint8_t* buffer,
                           int32_t from, int32_t shift) {
  const Handle reader = platform.open_read("KALDER.DIC", ReadMode::kBinary);
  if (reader < 0) return target_failure(FileOperation::kOpen);
  RebuildOutcome outcome;
  int32_t position = platform.seek(target, 0, SeekFrom::kEnd);
  if (position < from) outcome = target_failure(FileOperation::kSeek);
  while (outcome.ok() && position > from) {
    const int32_t left = position - from;
    const uint16_t chunk =
        left > kBufferSize ? kBufferSize : static_cast<uint16_t>(left);
    position -= chunk;
    if (platform.seek(reader, position, SeekFrom::kStart) != position) {
      outcome = target_failure(FileOperation::kSeek);
    } else if (platform.read(reader, buffer, chunk) != chunk) {
      outcome = target_failure(FileOperation::kRead);
    } else if (platform.seek(target, position + shift, SeekFrom::kStart) !=
               position + shift) {
      outcome = target_failure(FileOperation::kSeek);
    } else if (platform.write(target, buffer, chunk) != chunk) {
      outcome = target_failure(FileOperation::kWrite);
    }
  }
  if (!outcome.ok()) {
    platform.close(reader);
    return outcome;
  }
  if (platform.close(reader) != 0) return target_failure(FileOperation::kClose);
  return {};
}

}  // namespace

RebuildOutcome finish_rebuild(Platform& platform, Handle target,
                              uint8_t* buffer, BlockIndex& index) {
  commit_offsets(index);
  if (index.wrap_count > kMaxWraps) {
    return rebuild_fault(RebuildFault::kPastReach);
  }

  // The blocks' positions in the target as the pass wrote them.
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
    RebuildOutcome moved = move_blocks(platform, target, buffer, starts[0], shift);
    if (!moved.ok()) return moved;
  }

  if (!write_header(platform, target, index)) {
    return target_failure(FileOperation::kWrite);
  }
  return {};
}

}  // namespace dorvant
