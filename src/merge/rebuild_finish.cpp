#include "merge/rebuild_finish.h"

#include "dictionary/header_io.h"

namespace dorvant {

void finish_rebuild(Run& run) {
  const int16_t placeholder_wraps = run.index.wrap_count;
  commit_offsets(run.index);
  // A header that grew would overwrite the start of block 0.
  if (run.index.wrap_count > placeholder_wraps) end_with_rebuild_failure(run);
  if (!write_header(run.platform, run.files.target, run.index)) {
    end_with_rebuild_failure(run);
  }
}

}  // namespace dorvant
