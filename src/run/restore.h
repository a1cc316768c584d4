// dorvant --restore: the backup of the last run put back into KALDER.DIC.
//
// The restore takes the run's locks (KALDER.DIC's, then VESKOR.BAK's on
// the drive the question or --drive names), refuses a backup that is not
// the user's own regular file (a symbolic link, a directory, a FIFO or
// device, another user's file, KALDER.DIC itself) or not a sound
// dictionary by the check that kalder check makes, all before a byte of
// KALDER.DIC changes. Then, under the rebuild window and with stop signals
// held, it empties KALDER.DIC through the dictionary's one handle, writes
// the backup's blocks, flushes them, writes the header in front of them
// and flushes again. Where there is no KALDER.DIC at all, it is made
// exclusively, with the backup's permission bits, once the backup is
// found sound. The backup is only read: a restore cut short at any point
// leaves it whole, to be restored again.
//
// Exit codes: 0 restored; 1 KALDER.DIC cannot be opened or another run
// uses it; 2 the backup cannot be used (nothing changed); 3 no memory for
// the backup; 6 KALDER.DIC replaced, its window not taken, or it cannot be
// emptied or made (nothing changed); 9 KALDER.DIC not written whole (the
// backup unchanged); 128 + n for a stop signal held meanwhile, once
// KALDER.DIC is whole.
#ifndef DORVANT_RUN_RESTORE_H_
#define DORVANT_RUN_RESTORE_H_

#include "run/run.h"
#include "run/run_ending.h"

namespace dorvant {

// The restore from its first step to its ending; kDone once the backup is
// in KALDER.DIC and that was said.
StepOutcome restore_from_backup(Run& run);

// The lines and exit code of a restore's own endings (kRestore... and
// kStoppedAfterRestore), for end_run.
int end_restore(Run& run, const StepOutcome& outcome);

}  // namespace dorvant

#endif  // DORVANT_RUN_RESTORE_H_
