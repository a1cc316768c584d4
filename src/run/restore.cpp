#include "run/restore.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/dictionary_bytes.h"
#include "dictionary/dictionary_check.h"
#include "dictionary/header_io.h"
#include "merge/dictionary_image.h"
#include "run/console_answers.h"
#include "run/failure_cause.h"
#include "run/working_files.h"

namespace dorvant {
namespace {

// The cause line of a refusal that no failed operation explains.
StepOutcome refused(Run& run, Ending ending, const char* reason) {
  run.cause = describe_failure(run.platform, "restore from %s",
                               run.files.backup_name, reason);
  run.cause_settled = true;
  return ended(ending);
}

// The backup, opened without following a link and locked against a run
// that is making it, if it is the user's own regular file and not
// KALDER.DIC itself.
StepOutcome open_backup(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  files.source = platform.open_read_no_follow(files.backup_name, &found);
  if (files.source < 0) {
    files.source = 0;
    switch (found) {
      case FileKind::kSymbolicLink:
        return refused(run, Ending::kRestoreBackupIsLink,
                       "it is a symbolic link");
      case FileKind::kDirectory:
        return refused(run, Ending::kRestoreBackupIsDirectory,
                       "it is a directory");
      case FileKind::kOther:
        return refused(run, Ending::kRestoreBackupIsNoRegularFile,
                       "it is no regular file");
      case FileKind::kNone:
      case FileKind::kRegular:
        break;
    }
    return ended(Ending::kRestoreBackupUnopened);
  }
  FileIdentity backup;
  if (platform.identify(files.source, &backup) != 0) {
    return ended(Ending::kRestoreBackupUnopened);
  }
  if (!backup.runner_owns) {
    return refused(run, Ending::kRestoreBackupOfAnotherUser,
                   "another user owns it");
  }
  if (backup.same_file(files.dictionary)) {
    return refused(run, Ending::kRestoreBackupIsDictionary,
                   "it is KALDER.DIC itself");
  }
  const LockResult lock = platform.lock(files.source);
  if (lock == LockResult::kHeld) return ended(Ending::kRestoreBackupInUse);
  if (lock != LockResult::kTaken) return ended(Ending::kRestoreBackupUnopened);
  files.backup_identity = backup;
  return go_on();
}

// The backup whole in memory, and sound by the check of kalder check.
StepOutcome read_backup(Run& run, DictionaryFile& backup) {
  std::string why;
  const bool read =
      read_dictionary_bytes(run.platform, run.files.source, backup, &why);
  // A file that changed under the lock, or was read short, is not the one
  // checked.
  if (!read || static_cast<int64_t>(backup.bytes.size()) !=
                   run.files.backup_identity.size) {
    return ended(Ending::kRestoreBackupUnread);
  }
  const std::vector<Problem> problems = check_for_user(backup);
  if (problems.empty()) return go_on();
  StepOutcome outcome =
      refused(run, Ending::kRestoreBackupUnsound, "it is not a sound dictionary");
  const std::string first = describe(problems.front());
  first.copy(outcome.problem.text, sizeof outcome.problem.text - 1);
  return outcome;
}

// Whether there is no KALDER.DIC at all (not even a link that reaches
// nothing): the user who lost it is the one most in need of the backup.
bool dictionary_missing(Run& run) {
  FileIdentity there;
  if (run.platform.identify_name("KALDER.DIC", &there) == 0) return false;
  return run.platform.last_error() == ENOENT;
}

// A KALDER.DIC made afresh for the backup: exclusively, so that a file
// that appeared meanwhile is never taken for it, with the backup's
// permission bits (less the umask's), and locked as a run locks it.
StepOutcome create_dictionary(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  files.dictionary_file = platform.open_write_keep(
      "KALDER.DIC", files.backup_identity.permissions & 0777, &found);
  if (files.dictionary_file < 0) {
    files.dictionary_file = 0;
    if (found == FileKind::kSymbolicLink) {
      return ended(Ending::kRestoreDictionaryIsLink);
    }
    // The open may have made the file and failed after: nothing has
    // changed only while the name is still seen to reach nothing.
    settle_cause(run);
    return ended(dictionary_missing(run) ? Ending::kRestoreDictionaryUncreated
                                         : Ending::kRestoreUnwritten);
  }
  // A file there already was made by another program since it was found
  // missing: not ours to write over.
  if (found != FileKind::kNone) return ended(Ending::kRestoreDictionaryAppeared);
  if (platform.identify(files.dictionary_file, &files.dictionary) != 0 ||
      platform.lock(files.dictionary_file) != LockResult::kTaken) {
    return ended(Ending::kRestoreUnwritten);
  }
  return go_on();
}

long word_count(const DictionaryFile& file) {
  long words = 0;
  int block = 0;
  walk_dictionary(file, &block, [&](const char*) { ++words; });
  return words;
}

// The backup's bytes written over KALDER.DIC through its one handle and
// flushed, as an update writes its new dictionary: with readers kept out
// and a request to stop held until it is whole.
StepOutcome write_backup_into_dictionary(Run& run, DictionaryFile& backup,
                                         bool created) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  platform.hold_signals();
  files.signals_held = true;
  // A KALDER.DIC that the restore made is changed already: it is empty.
  const auto unchanged = [created](Ending ending) {
    return ended(created ? Ending::kRestoreUnwritten : ending);
  };
  if (!dictionary_still_named(run)) {
    return unchanged(Ending::kRestoreDictionaryReplaced);
  }
  if (platform.lock_window(files.dictionary_file, WindowLock::kExclusive,
                           true) != LockResult::kTaken) {
    return unchanged(Ending::kRestoreWindowUnlocked);
  }
  flush_transcript(run);
  if (platform.truncate(files.dictionary_file) != 0) {
    return unchanged(Ending::kRestoreDictionaryUnemptied);
  }
  // The header last: a restore cut short anywhere leaves a file whose
  // header check fails, so that the next run names the backup rather than
  // take part of it for a dictionary. A KALDER.DIC made by the restore is
  // on the disk only with its directory entry.
  const int32_t length = static_cast<int32_t>(backup.bytes.size());
  DictionaryImage image;
  image.bytes = backup.bytes.data();
  image.length = length;
  const Handle dictionary = files.dictionary_file;
  if (!write_image_header_last(platform, dictionary, image,
                               header_size(backup.index))
           .ok() ||
      platform.size(dictionary) != length ||
      platform.flush_to_disk(dictionary) != 0 ||
      (created && platform.flush_directory("KALDER.DIC") != 0)) {
    return ended(Ending::kRestoreUnwritten);
  }
  release_rebuild_window(run);
  files.signals_held = false;
  const int stop_signal = platform.release_signals();
  say(run.console, "\n\nKALDER.DIC restored from %s: ", files.backup_name);
  const std::string restored =
      std::to_string(word_count(backup)) + " words in " +
      std::to_string(backup.index.block_count) + " blocks, " +
      std::to_string(length) + " bytes.";
  say(run.console, restored.c_str());
  close_working_files(run);
  if (stop_signal != 0) return stopped(Ending::kStoppedAfterRestore, stop_signal);
  return ended(Ending::kDone);
}

// The backup refused before a byte of KALDER.DIC changed.
int backup_refused(Run& run, const char* message) {
  say(run.console, message, run.files.backup_name);
  say(run.console, "\n    Nothing has been changed.");
  close_working_files(run);
  return 2;
}

int dictionary_unchanged(Run& run, const char* message) {
  say(run.console, message);
  close_working_files(run);
  return 6;
}

}  // namespace

StepOutcome restore_from_backup(Run& run) {
  const bool missing = dictionary_missing(run);
  StepOutcome step = missing ? go_on() : open_dictionary(run);
  if (step.goes_on()) step = ask_backup_drive(run);
  if (!step.goes_on()) return step;
  std::string name = std::string(run.files.answer) + "VESKOR.BAK";
  name.copy(run.files.backup_name, sizeof run.files.backup_name - 1);
  say(run.console, "\n\nRestoring KALDER.DIC from %s .....",
      run.files.backup_name);
  DictionaryFile backup;
  step = open_backup(run);
  if (step.goes_on()) step = read_backup(run, backup);
  if (step.goes_on() && missing) step = create_dictionary(run);
  if (step.goes_on()) step = write_backup_into_dictionary(run, backup, missing);
  return step;
}

int end_restore(Run& run, const StepOutcome& outcome) {
  Console& console = run.console;
  switch (outcome.ending) {
    case Ending::kRestoreBackupUnopened:
      return backup_refused(run, "\n\n*** Cannot open file %s ... Check drive.");
    case Ending::kRestoreBackupIsLink:
      return backup_refused(
          run, "\n\n*** %s is a symbolic link: no backup is restored through one.");
    case Ending::kRestoreBackupIsDirectory:
      return backup_refused(run, "\n\n*** %s is a directory, not a file.");
    case Ending::kRestoreBackupIsNoRegularFile:
      return backup_refused(
          run, "\n\n*** %s is a FIFO, a device or a socket, not a regular file.");
    case Ending::kRestoreBackupOfAnotherUser:
      return backup_refused(
          run, "\n\n*** %s belongs to another user: it is not restored.");
    case Ending::kRestoreBackupIsDictionary:
      return backup_refused(
          run, "\n\n*** %s is KALDER.DIC itself under another name.");
    case Ending::kRestoreBackupInUse:
      return backup_refused(
          run, "\n\n*** Another run of DORVANT is using %s: try again when it "
               "has ended.");
    case Ending::kRestoreBackupUnread:
      return backup_refused(run, "\n\n*** Cannot read %s.");
    case Ending::kRestoreBackupUnsound:
      say(console, "\n\n*** %s is not a sound dictionary: ",
          run.files.backup_name);
      // The problem may quote a word of the file: outside text.
      say_outside(console, "%s.", outcome.problem.text,
                  std::strlen(outcome.problem.text));
      return backup_refused(run, "");
    case Ending::kRestoreDictionaryIsLink:
      return dictionary_unchanged(
          run, "\n\n*** KALDER.DIC is a symbolic link that reaches no file."
               "\n    Nothing has been changed.");
    case Ending::kRestoreDictionaryUncreated:
      return dictionary_unchanged(run,
                                  "\n\n*** Cannot create the KALDER.DIC file."
                                  "\n    Nothing has been changed.");
    case Ending::kRestoreDictionaryAppeared:
      return dictionary_unchanged(
          run, "\n\n*** KALDER.DIC appeared during the restore."
               "\n    Nothing has been changed: see what it is, then restore "
               "again.");
    case Ending::kRestoreDictionaryReplaced:
      return dictionary_unchanged(
          run, "\n\n*** KALDER.DIC was replaced by another file during the run."
               "\n    Nothing has been changed: the backup was not restored.");
    case Ending::kRestoreWindowUnlocked:
      return dictionary_unchanged(
          run, "\n\n*** Cannot lock the KALDER.DIC file."
               "\n    Nothing has been changed: the backup was not restored.");
    case Ending::kRestoreDictionaryUnemptied:
      return dictionary_unchanged(
          run, "\n\n*** Cannot empty KALDER.DIC to write the backup into it."
               "\n    Nothing has been changed.");
    case Ending::kRestoreUnwritten:
      settle_cause(run);
      say(console,
          "\n\n*** KALDER.DIC could not be written whole: it is not a sound "
          "dictionary now."
          "\n    %s is unchanged: restore it again when the cause is mended.",
          run.files.backup_name);
      close_working_files(run);
      return 9;
    case Ending::kStoppedAfterRestore:
      say(console,
          "\n\n*** DORVANT was asked to stop. KALDER.DIC was restored whole "
          "first.");
      return 128 + outcome.stop_signal;
    default:
      return 9;
  }
}

}  // namespace dorvant
