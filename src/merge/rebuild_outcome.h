// How a rebuild of the dictionary ended: whole, or the one failure that
// stopped it, with what failed.
//
// The merge pass and the end of the rebuild return an outcome instead of
// ending the run; the run turns a failure into its message and exit code.
#ifndef DORVANT_MERGE_REBUILD_OUTCOME_H_
#define DORVANT_MERGE_REBUILD_OUTCOME_H_

#include <cstdint>
#include <utility>

#include "platform/status.h"

namespace dorvant {

enum class RebuildFault : uint8_t {
  kNone,
  kFileOperation,      // an operation on file failed or came up short
  kDamagedBlock,       // block holds an entry outside the format, or is
                       // not where or not as long as the header says
  kRecordsOutOfOrder,  // a record's block lies behind the pass
  kPastReach,          // the blocks would begin past the 20 segments
};

enum class RebuildFile : uint8_t {
  kNone,
  kSource,  // the backup, read
  kTarget,  // the new KALDER.DIC
};

struct RebuildOutcome {
  RebuildFault fault = RebuildFault::kNone;
  // For kFileOperation: the file, and the failure as the call made it,
  // named by the File it was made on.
  RebuildFile file = RebuildFile::kNone;
  Status status;
  int16_t block = -1;  // for kDamagedBlock

  bool ok() const { return fault == RebuildFault::kNone; }
};

inline RebuildOutcome file_failure(RebuildFile file, Status status) {
  return {RebuildFault::kFileOperation, file, std::move(status), -1};
}

inline RebuildOutcome damaged_block(int16_t block) {
  return {RebuildFault::kDamagedBlock, RebuildFile::kNone, {}, block};
}

inline RebuildOutcome rebuild_fault(RebuildFault fault) {
  return {fault, RebuildFile::kNone, {}, -1};
}

}  // namespace dorvant

#endif  // DORVANT_MERGE_REBUILD_OUTCOME_H_
