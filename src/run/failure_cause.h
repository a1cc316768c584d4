// The cause of a failure: the fixed texts of a failure go to standard
// output as they always have, and one line on standard error tells which
// file, which operation and the system's reason, in the form
//   dorvant: cannot create '/mnt/b/VESKOR.BAK' (drive B:): Permission denied
// written when the run ends, after its last message.
#ifndef DORVANT_RUN_FAILURE_CAUSE_H_
#define DORVANT_RUN_FAILURE_CAUSE_H_

#include <string>

#include "merge/rebuild_outcome.h"
#include "platform/failure_tracking_platform.h"
#include "run/run.h"

namespace dorvant {

// "cannot <operation> '<path>' (drive X:): <reason>", the file in place of
// a %s of the operation if it has one; the drive is named for a name with
// a drive letter, and the name stands in for a path that a missing drive
// does not give.
std::string describe_failure(const FailedOperation& failure);

// The same for a fault the run found itself, with no error of the system
// behind it: the operation on the named file, and the reason.
std::string describe_failure(Platform& platform, const char* operation,
                             const std::string& name, const std::string& reason);

// Takes the platform's last failure, if any, as the run's cause, and what
// fails afterwards as no part of it: for a failure that the run survives,
// and before the run looks about (for backups, say) on its way out.
void settle_cause(Run& run);

// Notes why a rebuild stopped, where the platform's last failure does not
// tell: a damaged block of the old dictionary, by its number and where it
// begins, a dictionary past the format's reach, an operation that came up
// short without an error.
void note_rebuild_failure(Run& run, const RebuildOutcome& outcome);

// Writes the cause line of a run that ended with code: the noted cause,
// else for a failure (code above 0) the platform's last failure. A short
// read is a failure only where the run wanted every byte it asked for:
// the dictionary's header (code 1) and the rebuild (code 9); the list is
// read with one read that may well come up short.
void report_cause(Run& run, int code);

}  // namespace dorvant

#endif  // DORVANT_RUN_FAILURE_CAUSE_H_
