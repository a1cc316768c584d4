#include "merge/rebuild_finish.h"

#include "dictionary/header_io.h"
#include "dictionary/limits.h"

namespace dorvant {
namespace {

[[noreturn]] void fail(Run& run, Handle reader) {
  if (reader > 0) run.platform.close(reader);
  end_with_rebuild_failure(run);
}

// Moves the target's bytes from position from to its end by shift bytes
// towards the end, last bytes first so that nothing is overwritten before
// it is read. The target is written only, so its bytes are read back
// through a second handle on the same file.
void move_blocks(Run& run, int32_t from, int32_t shift) {
  Platform& platform = run.platform;
  const Handle target = run.files.target;
  const Handle reader = platform.open_read("KALDER.DIC", ReadMode::kBinary);
  if (reader < 0) fail(run, 0);
  int32_t position = platform.seek(target, 0, SeekFrom::kEnd);
  if (position < from) fail(run, reader);
  while (position > from) {
    const int32_t left = position - from;
    const uint16_t chunk =
        left > kBufferSize ? kBufferSize : static_cast<uint16_t>(left);
    position -= chunk;
    if (platform.seek(reader, position, SeekFrom::kStart) != position ||
        platform.read(reader, run.block_buffer, chunk) != chunk ||
        platform.seek(target, position + shift, SeekFrom::kStart) !=
            position + shift ||
        platform.write(target, run.block_buffer, chunk) != chunk) {
      fail(run, reader);
    }
  }
  if (platform.close(reader) != 0) end_with_rebuild_failure(run);
}

}  // namespace

void finish_rebuild(Run& run) {
  BlockIndex& index = run.index;
  commit_offsets(index);
  if (index.wrap_count > kMaxWraps) end_with_rebuild_failure(run);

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
    if (index.wrap_count > kMaxWraps) end_with_rebuild_failure(run);
  }
  if (shift > 0) move_blocks(run, starts[0], shift);

  if (!write_header(run.platform, run.files.target, index)) {
    end_with_rebuild_failure(run);
  }
}

}  // namespace dorvant
