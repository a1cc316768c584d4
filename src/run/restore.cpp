#include "run/restore.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/dictionary_bytes.h"
#include "dictionary/dictionary_check.h"
#include "dictionary/header_io.h"
#include "merge/dictionary_image.h"
#include "run/console_answers.h"
#include "run/working_files.h"

namespace dorvant {
namespace {

// The cause line of a refusal that no failed operation explains.
StepOutcome refused(Run& run, Ending ending, const char* reason) {
  return ended(ending, Status::found(run.platform.files, "restore from %s",
                                     run.files.backup_name, reason));
}

// The backup, opened without following a link and locked against a run
// that is making it, if it is the user's own regular file and not
// KALDER.DIC itself.
StepOutcome open_backup(Run& run) {
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  Status cause = run.platform.files.open_read_no_follow(files.backup_name,
                                                        &found, &files.source);
  if (!cause.ok()) {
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
    return ended(Ending::kRestoreBackupUnopened, std::move(cause));
  }
  FileIdentity backup;
  Status identified = files.source.identify(&backup);
  if (!identified.ok()) {
    return ended(Ending::kRestoreBackupUnopened, std::move(identified));
  }
  if (!backup.runner_owns) {
    return refused(run, Ending::kRestoreBackupOfAnotherUser,
                   "another user owns it");
  }
  if (backup.same_file(files.dictionary)) {
    return refused(run, Ending::kRestoreBackupIsDictionary,
                   "it is KALDER.DIC itself");
  }
  bool held = false;
  Status lock = files.source.lock(&held);
  if (!lock.ok()) {
    return ended(
        held ? Ending::kRestoreBackupInUse : Ending::kRestoreBackupUnopened,
        std::move(lock));
  }
  files.backup_identity = backup;
  return go_on();
}

// The backup whole in memory, and sound by the check of kalder check.
StepOutcome read_backup(Run& run, DictionaryFile& backup) {
  std::string why;
  Status failure;
  const bool read = read_dictionary_bytes(run.files.source, backup, &why,
                                          &failure);
  if (!read) {
    return ended(Ending::kRestoreBackupUnread, std::move(failure));
  }
  // A file that changed under the lock is not the one checked.
  if (static_cast<int64_t>(backup.bytes.size()) !=
      run.files.backup_identity.size) {
    return refused(run, Ending::kRestoreBackupUnread,
                   "it changed while it was read");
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
  const Status found = run.platform.files.identify_name("KALDER.DIC", &there);
  return !found.ok() && found.error() == ENOENT;
}

// A KALDER.DIC made afresh for the backup: exclusively, so that a file
// that appeared meanwhile is never taken for it, with the backup's
// permission bits (less the umask's), and locked as a run locks it.
StepOutcome create_dictionary(Run& run) {
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  Status cause = run.platform.files.open_write_keep(
      "KALDER.DIC", files.backup_identity.permissions & 0777, &found,
      &files.dictionary_file);
  if (!cause.ok()) {
    if (found == FileKind::kSymbolicLink) {
      return ended(Ending::kRestoreDictionaryIsLink, std::move(cause));
    }
    // The open may have made the file and failed after: nothing has
    // changed only while the name is still seen to reach nothing.
    return ended(dictionary_missing(run) ? Ending::kRestoreDictionaryUncreated
                                         : Ending::kRestoreUnwritten,
                 std::move(cause));
  }
  // A file there already was made by another program since it was found
  // missing: not ours to write over.
  if (found != FileKind::kNone) return ended(Ending::kRestoreDictionaryAppeared);
  Status identified = files.dictionary_file.identify(&files.dictionary);
  if (!identified.ok()) {
    return ended(Ending::kRestoreUnwritten, std::move(identified));
  }
  Status lock = files.dictionary_file.lock();
  if (!lock.ok()) return ended(Ending::kRestoreUnwritten, std::move(lock));
  return go_on();
}

// Whether KALDER.DIC holds as many bytes as the backup, all written.
Status whole_length(FileSystem& system, File& dictionary, int32_t length) {
  int32_t size = 0;
  Status measured = dictionary.size(&size);
  if (!measured.ok()) return measured;
  if (size == length) return {};
  return Status::failed(system, Operation::kWrite, dictionary.name(),
                        "it holds " + std::to_string(size) +
                            " bytes, not the backup's " +
                            std::to_string(length));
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
  platform.signals.hold_signals();
  files.signals_held = true;
  // A KALDER.DIC that the restore made is changed already: it is empty.
  const auto unchanged = [created](Ending ending, Status cause) {
    return ended(created ? Ending::kRestoreUnwritten : ending,
                 std::move(cause));
  };
  StepOutcome named = dictionary_still_named(run);
  if (!named.goes_on()) {
    return unchanged(Ending::kRestoreDictionaryReplaced, std::move(named.cause));
  }
  Status window =
      files.dictionary_file.lock_window(WindowLock::kExclusive, true);
  if (!window.ok()) {
    return unchanged(Ending::kRestoreWindowUnlocked, std::move(window));
  }
  flush_transcript(run);
  Status emptied = files.dictionary_file.truncate();
  if (!emptied.ok()) {
    return unchanged(Ending::kRestoreDictionaryUnemptied, std::move(emptied));
  }
  // The header last: a restore cut short anywhere leaves a file whose
  // header check fails, so that the next run names the backup rather than
  // take part of it for a dictionary. A KALDER.DIC made by the restore is
  // on the disk only with its directory entry.
  const int32_t length = static_cast<int32_t>(backup.bytes.size());
  DictionaryImage image;
  set_whole_image(image, backup.bytes.data(), length);
  File& dictionary = files.dictionary_file;
  RebuildOutcome image_written =
      write_image_header_last(dictionary, image, header_size(backup.index));
  Status written = std::move(image_written.status);
  if (written.ok()) written = whole_length(platform.files, dictionary, length);
  if (written.ok()) written = dictionary.flush();
  if (written.ok() && created) {
    written = platform.files.flush_directory("KALDER.DIC");
  }
  if (!written.ok()) return ended(Ending::kRestoreUnwritten, std::move(written));
  release_rebuild_window(run);
  files.signals_held = false;
  const int stop_signal = platform.signals.release_signals();
  say(run.console, "\n\nKALDER.DIC restored from %s: ", files.backup_name);
  const std::string restored =
      std::to_string(word_count(backup)) + " words in " +
      std::to_string(backup.index.block_count) + " blocks, " +
      std::to_string(length) + " bytes.";
  say(run.console, restored.c_str());
  // The backup has been read: it is done with.
  files.source.close();
  if (stop_signal != 0) return stopped(Ending::kStoppedAfterRestore, stop_signal);
  return ended(Ending::kDone);
}

// The backup refused before a byte of KALDER.DIC changed.
int backup_refused(Run& run, const char* message) {
  say(run.console, message, run.files.backup_name);
  say(run.console, "\n    Nothing has been changed.");
  return 2;
}

int dictionary_unchanged(Run& run, const char* message) {
  say(run.console, message);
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
      say(console,
          "\n\n*** KALDER.DIC could not be written whole: it is not a sound "
          "dictionary now."
          "\n    %s is unchanged: restore it again when the cause is mended.",
          run.files.backup_name);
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
