#include "run/run_ending.h"

#include <string>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"
#include "platform/drive_map.h"
#include "run/restore.h"
#include "run/run.h"
#include "run/working_files.h"

namespace dorvant {
namespace {

constexpr char kCannotOpenBackup[] =
    "\n\n*** Cannot open file %s ... Check drive.";
constexpr char kBackupInUse[] =
    "\n\n*** Another run of DORVANT is using %s."
    "\n    Nothing has been changed: try again when it has ended.";
constexpr char kBackupIsDictionary[] =
    "\n\n*** %s is KALDER.DIC itself under another name."
    "\n    Nothing has been changed: choose a drive where the backup is "
    "a file of its own.";
constexpr char kBackupIsList[] =
    "\n\n*** %s is KALDER.ADD itself under another name."
    "\n    Nothing has been changed: choose a drive where the backup is "
    "a file of its own.";

int with_directory_advice(Run& run, const char* message) {
  say(run.console, message);
  say(run.console,
      "\nDORVANT assumes you are in the directory with the files:\n"
      "       KALDER.DIC\n"
      "       KALDER.ADD");
  return 1;
}

// The run ends before VESKOR.BAK is changed: the message names it.
int backup_refused(Run& run, const char* message) {
  say(run.console, message, run.files.backup_name);
  return 2;
}

// A VESKOR.BAK that is not the run's own to write: what it is, and where
// the backup can go instead.
int backup_not_own(Run& run, const char* what) {
  const std::string text =
      std::string("\n\n*** %s ") + what +
      "\n    Nothing has been changed: set " +
      DriveMap::setting_name(run.files.answer[0]) +
      " to a directory of your own to keep the backup there.";
  return backup_refused(run, text.c_str());
}

// Why a rebuild stopped: the operation that failed, its file named; a
// damaged block of the old dictionary, by its number and where it begins;
// a dictionary past the format's reach; records out of order.
Status rebuild_cause(Run& run, const RebuildOutcome& outcome) {
  // The backup in an update, KALDER.DIC itself in a dry run.
  const std::string source =
      run.options.dry_run ? "KALDER.DIC" : run.files.backup_name;
  switch (outcome.fault) {
    case RebuildFault::kFileOperation:
      return outcome.status;  // it names the file that failed
    case RebuildFault::kDamagedBlock: {
      std::string path = run.platform.files.path_behind(source.c_str());
      if (path.empty()) path = source;
      return Status::told(
          "block " + std::to_string(outcome.block) +
          " of the dictionary, which begins at byte " +
          std::to_string(block_position(run.index, outcome.block)) + " of '" +
          path + "', is damaged (kalder -d '" + path +
          "' check names the fault)");
    }
    case RebuildFault::kPastReach:
      return Status::told("the new dictionary would reach past the " +
                          std::to_string(kMaxWraps) + " segments of " +
                          std::to_string(kSegmentSize) +
                          " bytes that its header can record");
    case RebuildFault::kRecordsOutOfOrder:
      return Status::told("the requests reached the merge out of order");
    case RebuildFault::kNone:
      break;
  }
  return {};
}

// A rebuild that cannot be finished: the message, and then, once
// KALDER.DIC has been emptied, the dictionary put back from the backup
// (or, where that fails too, the restore advice).
int rebuild_failed(Run& run, const RebuildOutcome& outcome) {
  run.cause = rebuild_cause(run, outcome);
  say(run.console, "\n*** Problem constructing new dictionary.");
  if (run.files.emptied) {
    restore_dictionary(run);
  } else {
    say(run.console, "\n    KALDER.DIC has not been changed.");
  }
  return 9;
}

}  // namespace

// Every run ends here, while the code of the endings around it in this
// file seldom runs: marked hot, it is placed with the code that the
// compiler and linker put together at the front of the program, so that
// the end of a run touches no page of code of its own.
__attribute__((hot)) int end_run(Run& run, const StepOutcome& outcome) {
  Console& console = run.console;
  run.cause = outcome.cause;
  switch (outcome.ending) {
    case Ending::kGoOn:
    case Ending::kDone:
      return 0;
    case Ending::kNoMemory:
      // Only a want of memory met by the C++ library finds it emptied.
      if (run.files.emptied) restore_dictionary(run);
      say(console, "\n\n*** DORVANT requires 128K available memory.");
      say(console, "\n    There is insufficient memory available to run.");
      return 3;
    case Ending::kDictionaryUnwritable:
      say(console,
          "\n\n*** KALDER.DIC cannot be written, so it cannot be updated."
          "\n    Nothing has been changed.");
      return 1;
    case Ending::kDictionaryUnopened:
      return with_directory_advice(run, "\n\n*** Cannot open the KALDER.DIC file");
    case Ending::kDictionaryInUse:
      say(console,
          "\n\n*** Another run of DORVANT is using KALDER.DIC."
          "\n    Nothing has been changed: try again when it has ended.");
      return 1;
    case Ending::kDictionaryUnlocked:
      say(console,
          "\n\n*** Cannot lock the KALDER.DIC file."
          "\n    Nothing has been changed.");
      return 1;
    case Ending::kDictionaryUnsound:
      say(console, "\n\n*** KALDER.DIC is not a sound dictionary: %s.",
          outcome.problem.text);
      say(console, "\n    Nothing has been changed.");
      point_to_backups(run);
      return 1;
    case Ending::kListUnopened:
      return with_directory_advice(run, "\n\n*** Cannot open the KALDER.ADD file");
    case Ending::kListUnread:
      return 7;  // the list's stages have said why
    case Ending::kListWithoutRecords:
      return 8;
    case Ending::kNoDriveAnswer:
      say(console, "\n\n*** No drive letter given: standard input has ended.");
      return 2;
    case Ending::kBackupUnopened:
      return backup_refused(run, kCannotOpenBackup);
    case Ending::kBackupInUse:
      return backup_refused(run, kBackupInUse);
    case Ending::kBackupIsDictionary:
      return backup_refused(run, kBackupIsDictionary);
    case Ending::kBackupIsList:
      return backup_refused(run, kBackupIsList);
    case Ending::kBackupIsLink:
      return backup_not_own(
          run, "is a symbolic link, and the backup is never written through one.");
    case Ending::kBackupIsDirectory:
      return backup_not_own(run, "is a directory, not a file.");
    case Ending::kBackupIsNoRegularFile:
      return backup_not_own(
          run, "is a FIFO, a device or a socket, not a regular file.");
    case Ending::kBackupOfAnotherUser:
      return backup_not_own(run, "belongs to another user.");
    case Ending::kBackupUnmade:
      say(console, "\n\n*** Cannot make backup copy of KALDER.DIC");
      if (run.files.no_room) {
        say(console, "\n*** Insufficient room on drive %s.", run.files.answer);
      }
      return 4;
    case Ending::kStoppedBeforeBackup:
      say(console,
          "\n\n*** DORVANT was asked to stop before the backup was in place."
          "\n    Nothing has been changed.");
      return 128 + outcome.stop_signal;
    case Ending::kSourceUnopened:
      say(console, "\n\n*** Cannot open the %s file just created.",
          run.files.backup_name);
      return 5;
    case Ending::kRebuildFailed:
      return rebuild_failed(run, outcome.rebuild);
    case Ending::kDictionaryReplaced:
      say(console,
          "\n\n*** KALDER.DIC was replaced by another file during the run."
          "\n    Nothing has been changed: the update was not applied.");
      return 6;
    case Ending::kWindowUnlocked:
      say(console,
          "\n\n*** Cannot lock the KALDER.DIC file."
          "\n    Nothing has been changed: the update was not applied.");
      return 6;
    case Ending::kDictionaryUnemptied:
      say(console, "\n\n*** Cannot create new KALDER.DIC file.");
      restore_dictionary(run);
      return 6;
    case Ending::kStoppedAfterRebuild:
      say(console,
          "\n\n*** DORVANT was asked to stop. KALDER.DIC was rebuilt whole "
          "first, with the changes.");
      return 128 + outcome.stop_signal;
    case Ending::kDryRunFault:
      run.cause = rebuild_cause(run, outcome.rebuild);
      say(console,
          "\n\n*** The dry run stopped here: an update would fail at this "
          "point.\n    Nothing has been changed.");
      return 9;
    case Ending::kRestoreBackupUnopened:
    case Ending::kRestoreBackupIsLink:
    case Ending::kRestoreBackupIsDirectory:
    case Ending::kRestoreBackupIsNoRegularFile:
    case Ending::kRestoreBackupOfAnotherUser:
    case Ending::kRestoreBackupIsDictionary:
    case Ending::kRestoreBackupInUse:
    case Ending::kRestoreBackupUnread:
    case Ending::kRestoreBackupUnsound:
    case Ending::kRestoreDictionaryIsLink:
    case Ending::kRestoreDictionaryUncreated:
    case Ending::kRestoreDictionaryAppeared:
    case Ending::kRestoreDictionaryReplaced:
    case Ending::kRestoreWindowUnlocked:
    case Ending::kRestoreDictionaryUnemptied:
    case Ending::kRestoreUnwritten:
    case Ending::kStoppedAfterRestore:
      return end_restore(run, outcome);
  }
  return 9;
}

}  // namespace dorvant
