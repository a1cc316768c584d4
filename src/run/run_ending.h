// How each step of a run went, and the one place where an ending becomes
// the run's message and exit code.
//
// A step of the run returns a StepOutcome: on to the next step, or the
// ending it came to, with the failure that brought it there (a Status made
// where the call failed) and what that ending needs to be told (the signal
// that asked the run to stop, what stopped the rebuild, what is wrong with
// the dictionary). The step says nothing about its failure itself; the run
// hands the outcome to end_run, which writes the ending's lines, does what
// the ending asks (put KALDER.DIC back, point to the backups), takes its
// cause as the run's and gives the exit code. The run's files close by
// themselves once the run is over.
#ifndef DORVANT_RUN_RUN_ENDING_H_
#define DORVANT_RUN_RUN_ENDING_H_

#include <cstdint>

#include <utility>

#include "dictionary/header_io.h"
#include "merge/rebuild_outcome.h"
#include "platform/status.h"

namespace dorvant {

struct Run;

enum class Ending : uint8_t {
  kGoOn,  // no ending: the next step follows
  kDone,  // the run has done its work: exit code 0
  kNoMemory,                 // 3: the buffers cannot be had
  kDictionaryUnwritable,     // 1: KALDER.DIC is there but may not be written
  kDictionaryUnopened,       // 1: KALDER.DIC cannot be opened or examined
  kDictionaryInUse,          // 1: another run holds its lock
  kDictionaryUnlocked,       // 1: its lock cannot be taken
  kDictionaryUnsound,        // 1: its header does not describe it (problem)
  kListUnopened,             // 1: KALDER.ADD cannot be opened or examined
  kListUnread,               // 7: the list cannot be read, or is empty
  kListWithoutRecords,       // 8: no line of the list is a request
  kNoDriveAnswer,            // 2: standard input ended before a drive
  kBackupUnopened,           // 2: VESKOR.BAK cannot be opened on the drive
  kBackupInUse,              // 2: another run holds the backup
  kBackupIsDictionary,       // 2: VESKOR.BAK is KALDER.DIC under another name
  kBackupIsList,             // 2: VESKOR.BAK is KALDER.ADD under another name
  kBackupIsLink,             // 2: VESKOR.BAK is a symbolic link
  kBackupIsDirectory,        // 2: VESKOR.BAK is a directory
  kBackupIsNoRegularFile,    // 2: VESKOR.BAK is a FIFO, device or socket
  kBackupOfAnotherUser,      // 2: VESKOR.BAK belongs to another user
  kBackupUnmade,             // 4: the new backup cannot be made whole
  kStoppedBeforeBackup,      // 128 + signal: asked to stop while it was made
  kSourceUnopened,           // 5: the new backup cannot be opened again
  kRebuildFailed,            // 9: the rebuild stopped (rebuild)
  kDictionaryReplaced,       // 6: another file is under the name KALDER.DIC
  kWindowUnlocked,           // 6: the window lock cannot be taken
  kDictionaryUnemptied,      // 6: KALDER.DIC cannot be emptied
  kStoppedAfterRebuild,      // 128 + signal: asked to stop during the rebuild
  kDryRunFault,              // 9: the dry run's pass stopped (rebuild)
  // A restore's own endings (src/run/restore.h).
  kRestoreBackupUnopened,         // 2: VESKOR.BAK cannot be opened
  kRestoreBackupIsLink,           // 2: VESKOR.BAK is a symbolic link
  kRestoreBackupIsDirectory,      // 2: VESKOR.BAK is a directory
  kRestoreBackupIsNoRegularFile,  // 2: a FIFO, device or socket
  kRestoreBackupOfAnotherUser,    // 2: VESKOR.BAK belongs to another user
  kRestoreBackupIsDictionary,     // 2: VESKOR.BAK is KALDER.DIC itself
  kRestoreBackupInUse,            // 2: another run holds the backup
  kRestoreBackupUnread,           // 2: VESKOR.BAK cannot be read whole
  kRestoreBackupUnsound,          // 2: not a sound dictionary (problem)
  kRestoreDictionaryIsLink,       // 6: KALDER.DIC is a link to nothing
  kRestoreDictionaryUncreated,    // 6: the missing KALDER.DIC cannot be made
  kRestoreDictionaryAppeared,     // 6: a KALDER.DIC appeared meanwhile
  kRestoreDictionaryReplaced,     // 6: another file is under its name
  kRestoreWindowUnlocked,         // 6: the window lock cannot be taken
  kRestoreDictionaryUnemptied,    // 6: KALDER.DIC cannot be emptied
  kRestoreUnwritten,              // 9: KALDER.DIC not written whole
  kStoppedAfterRestore,           // 128 + signal: asked to stop meanwhile
};

struct [[nodiscard]] StepOutcome {
  Ending ending = Ending::kGoOn;
  // The failure that brought the ending (for a rebuild, in rebuild); done
  // for an ending that none brought, and for kDone but where the list's
  // erasure failed.
  Status cause;
  int stop_signal = 0;      // kStopped...: the signal's number
  RebuildOutcome rebuild;   // kRebuildFailed, kDryRunFault
  LayoutProblem problem;    // kDictionaryUnsound, kRestoreBackupUnsound

  bool goes_on() const { return ending == Ending::kGoOn; }
};

inline StepOutcome go_on() { return {}; }
inline StepOutcome ended(Ending ending, Status cause = {}) {
  return {ending, std::move(cause), 0, {}, {}};
}
inline StepOutcome stopped(Ending ending, int stop_signal) {
  return {ending, {}, stop_signal, {}, {}};
}
inline StepOutcome rebuild_failed(Ending ending, RebuildOutcome why) {
  return {ending, {}, 0, std::move(why), {}};
}

// Writes the ending's lines, does what it asks, takes its cause as the
// run's (run.cause) and returns the run's exit code: 0 for kGoOn and kDone.
int end_run(Run& run, const StepOutcome& outcome);

}  // namespace dorvant

#endif  // DORVANT_RUN_RUN_ENDING_H_
