#include "run/restore.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/dictionary_bytes.h"
#include "dictionary/dictionary_check.h"
#include "merge/dictionary_image.h"
#include "run/console_answers.h"
#include "run/failure_cause.h"
#include "run/working_files.h"

namespace dorvant {
namespace {

// Ends the restore before a byte of KALDER.DIC has changed: the message
// (with %s for the backup's name) and, where no failed operation says
// it, the cause.
[[noreturn]] void end_with_backup_unusable(Run& run, const std::string& message,
                                           const std::string& reason = "") {
  if (!reason.empty()) {
    run.cause = describe_failure(run.platform, "restore from %s",
                                 run.files.backup_name, reason);
    run.cause_settled = true;
  }
  say(run.console, (message + "\n    Nothing has been changed.").c_str(),
      run.files.backup_name);
  end_program(2);
}

constexpr char kBackupUnopened[] = "\n\n*** Cannot open file %s ... Check drive.";

// The backup, opened without following a link and locked against a run
// that is making it, if it is the user's own regular file and not
// KALDER.DIC itself.
void open_backup(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  files.source = platform.open_read_no_follow(files.backup_name, &found);
  if (files.source < 0) {
    files.source = 0;
    switch (found) {
      case FileKind::kSymbolicLink:
        end_with_backup_unusable(
            run, "\n\n*** %s is a symbolic link: no backup is restored "
                 "through one.",
            "it is a symbolic link");
      case FileKind::kDirectory:
        end_with_backup_unusable(run, "\n\n*** %s is a directory, not a file.",
                                 "it is a directory");
      case FileKind::kOther:
        end_with_backup_unusable(
            run, "\n\n*** %s is a FIFO, a device or a socket, not a regular "
                 "file.",
            "it is no regular file");
      case FileKind::kNone:
      case FileKind::kRegular:
        break;
    }
    end_with_backup_unusable(run, kBackupUnopened);
  }
  FileIdentity backup;
  if (platform.identify(files.source, &backup) != 0) {
    end_with_backup_unusable(run, kBackupUnopened);
  }
  if (!backup.runner_owns) {
    end_with_backup_unusable(
        run, "\n\n*** %s belongs to another user: it is not restored.",
        "another user owns it");
  }
  if (backup.same_file(files.dictionary)) {
    end_with_backup_unusable(run, "\n\n*** %s is KALDER.DIC itself under "
                                  "another name.",
                             "it is KALDER.DIC itself");
  }
  const LockResult lock = platform.lock(files.source);
  if (lock == LockResult::kHeld) {
    end_with_backup_unusable(
        run, "\n\n*** Another run of DORVANT is using %s: try again when it "
             "has ended.");
  }
  if (lock != LockResult::kTaken) end_with_backup_unusable(run, kBackupUnopened);
  files.backup_identity = backup;
}

// The backup whole in memory, and sound by the check of kalder check.
void read_backup(Run& run, DictionaryFile& backup) {
  std::string why;
  bool read = false;
  try {
    read = read_dictionary_bytes(run.platform, run.files.source, backup, &why);
  } catch (const std::bad_alloc&) {
    say(run.console, "\n\n*** DORVANT requires 128K available memory.");
    say(run.console, "\n    There is insufficient memory available to run.");
    end_program(3);
  }
  // A file that changed under the lock, or was read short, is not the one
  // checked.
  if (!read || static_cast<int64_t>(backup.bytes.size()) !=
                   run.files.backup_identity.size) {
    end_with_backup_unusable(run, "\n\n*** Cannot read %s.");
  }
  const std::vector<Problem> problems = check_for_user(backup);
  if (!problems.empty()) {
    // The problem may quote a word of the file: outside text.
    const std::string first = describe(problems.front());
    say(run.console, "\n\n*** %s is not a sound dictionary: ",
        run.files.backup_name);
    say_outside(run.console, "%s.", first.data(), first.size());
    end_with_backup_unusable(run, "", "it is not a sound dictionary");
  }
}

// Ends a restore once KALDER.DIC may no longer be what it was: emptied,
// part written, or made by the restore and still empty.
[[noreturn]] void end_with_restore_unwritten(Run& run) {
  settle_cause(run);
  say(run.console,
      "\n\n*** KALDER.DIC could not be written whole: it is not a sound "
      "dictionary now."
      "\n    %s is unchanged: restore it again when the cause is mended.",
      run.files.backup_name);
  end_program(9);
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
void create_dictionary(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  files.dictionary_file = platform.open_write_keep(
      "KALDER.DIC", files.backup_identity.permissions & 0777, &found);
  if (files.dictionary_file < 0) {
    files.dictionary_file = 0;
    if (found == FileKind::kSymbolicLink) {
      say(run.console,
          "\n\n*** KALDER.DIC is a symbolic link that reaches no file."
          "\n    Nothing has been changed.");
      end_program(6);
    }
    // The open may have made the file and failed after: nothing has
    // changed only while the name is still seen to reach nothing.
    settle_cause(run);
    if (!dictionary_missing(run)) end_with_restore_unwritten(run);
    say(run.console,
        "\n\n*** Cannot create the KALDER.DIC file."
        "\n    Nothing has been changed.");
    end_program(6);
  }
  if (found != FileKind::kNone) {
    // Made by another program since it was found missing: not ours to
    // write over.
    say(run.console,
        "\n\n*** KALDER.DIC appeared during the restore."
        "\n    Nothing has been changed: see what it is, then restore again.");
    end_program(6);
  }
  if (platform.identify(files.dictionary_file, &files.dictionary) != 0 ||
      platform.lock(files.dictionary_file) != LockResult::kTaken) {
    end_with_restore_unwritten(run);
  }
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
void write_backup_into_dictionary(Run& run, DictionaryFile& backup,
                                  bool created) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  platform.hold_signals();
  files.signals_held = true;
  // A KALDER.DIC that the restore made is changed already: it is empty.
  const auto end_unchanged = [&run, created](const char* message) {
    if (created) end_with_restore_unwritten(run);
    say(run.console, message);
    end_program(6);
  };
  if (!dictionary_still_named(run)) {
    end_unchanged(
        "\n\n*** KALDER.DIC was replaced by another file during the run."
        "\n    Nothing has been changed: the backup was not restored.");
  }
  if (platform.lock_window(files.dictionary_file, WindowLock::kExclusive,
                           true) != LockResult::kTaken) {
    end_unchanged(
        "\n\n*** Cannot lock the KALDER.DIC file."
        "\n    Nothing has been changed: the backup was not restored.");
  }
  flush_transcript(run);
  if (platform.truncate(files.dictionary_file) != 0) {
    end_unchanged(
        "\n\n*** Cannot empty KALDER.DIC to write the backup into it."
        "\n    Nothing has been changed.");
  }
  // The blocks first, on the disk before the header is written over the
  // zeros in front of them: a restore cut short anywhere leaves a file
  // whose header check fails, so that the next run names the backup
  // rather than take part of it for a dictionary. A KALDER.DIC made by
  // the restore is on the disk only with its directory entry.
  const int32_t length = static_cast<int32_t>(backup.bytes.size());
  const int32_t header = header_size(backup.index);
  DictionaryImage blocks;
  blocks.bytes = backup.bytes.data() + header;
  blocks.length = length - header;
  DictionaryImage header_bytes;
  header_bytes.bytes = backup.bytes.data();
  header_bytes.length = header;
  const Handle dictionary = files.dictionary_file;
  if (platform.seek(dictionary, header, SeekFrom::kStart) != header ||
      !write_image(platform, dictionary, blocks).ok() ||
      platform.flush_to_disk(dictionary) != 0 ||
      platform.seek(dictionary, 0, SeekFrom::kStart) != 0 ||
      !write_image(platform, dictionary, header_bytes).ok() ||
      platform.size(dictionary) != length ||
      platform.flush_to_disk(dictionary) != 0 ||
      (created && platform.flush_directory("KALDER.DIC") != 0)) {
    end_with_restore_unwritten(run);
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
  if (stop_signal != 0) {
    say(run.console,
        "\n\n*** DORVANT was asked to stop. KALDER.DIC was restored whole "
        "first.");
    end_program(128 + stop_signal);
  }
}

}  // namespace

void restore_from_backup(Run& run) {
  const bool missing = dictionary_missing(run);
  if (!missing) open_dictionary(run);
  ask_backup_drive(run);
  std::string name = std::string(run.files.answer) + "VESKOR.BAK";
  name.copy(run.files.backup_name, sizeof run.files.backup_name - 1);
  say(run.console, "\n\nRestoring KALDER.DIC from %s .....",
      run.files.backup_name);
  open_backup(run);
  DictionaryFile backup;
  read_backup(run, backup);
  if (missing) create_dictionary(run);
  write_backup_into_dictionary(run, backup, missing);
  close_working_files(run);
}

}  // namespace dorvant
