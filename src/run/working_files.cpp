#include "run/working_files.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "platform/drive_map.h"
#include "run/failure_cause.h"

namespace dorvant {

void reset_working_handles(Run& run) {
  run.files.source = 0;
  run.files.list = 0;
  run.files.target = 0;
}

[[noreturn]] void end_with_directory_advice(Run& run) {
  say(run.console,
      "\nDORVANT assumes you are in the directory with the files:\n"
      "       KALDER.DIC\n"
      "       KALDER.ADD");
  end_program(1);
}

void open_dictionary(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  files.source = platform.open_read("KALDER.DIC", ReadMode::kBinary);
  // The lock lives on a handle of its own, which stays open while the run
  // closes the dictionary and opens it again.
  if (files.source > 0) {
    files.dictionary_lock = platform.open_read("KALDER.DIC", ReadMode::kBinary);
  }
  if (files.source < 0 || files.dictionary_lock < 0 ||
      platform.identify(files.source, &files.dictionary) != 0) {
    say(run.console, "\n\n*** Cannot open the KALDER.DIC file");
    end_with_directory_advice(run);
  }
  const LockResult lock = platform.lock(files.dictionary_lock);
  if (lock == LockResult::kTaken) return;
  say(run.console, lock == LockResult::kHeld
                       ? "\n\n*** Another run of DORVANT is using KALDER.DIC."
                         "\n    Nothing has been changed: try again when it "
                         "has ended."
                       : "\n\n*** Cannot lock the KALDER.DIC file."
                         "\n    Nothing has been changed.");
  close_working_files(run);
  end_program(1);
}

void open_update_list(Run& run) {
  run.files.list = run.platform.open_read("KALDER.ADD", ReadMode::kText);
  if (run.files.list < 0 ||
      run.platform.identify(run.files.list, &run.files.list_identity) != 0) {
    say(run.console, "\n\n*** Cannot open the KALDER.ADD file");
    end_with_directory_advice(run);
  }
}

// Names each VESKOR.BAK, in the current directory or on a drive, whose
// header is sound: the way back after a run that was cut short. A file
// reached by two names is named once. Only a file a run could have written
// is named: never a symbolic link, nor a file of another user, since the
// advice is to copy it over the dictionary.
static void point_to_backups(Run& run) {
  Platform& platform = run.platform;
  FileIdentity named[27];
  int found = 0;
  auto consider = [&](const char* name) {
    std::string link_target;
    if (platform.read_link(name, &link_target) == 0) return;
    const Handle handle = platform.open_read(name, ReadMode::kBinary);
    if (handle < 0) return;
    FileIdentity identity;
    LayoutProblem problem;
    bool skip = platform.identify(handle, &identity) != 0 ||
                !identity.runner_owns ||
                identity.same_file(run.files.dictionary);
    for (int i = 0; i < found && !skip; ++i) skip = identity.same_file(named[i]);
    if (!skip && check_dictionary_header(platform, handle, &problem)) {
      named[found++] = identity;
      say(run.console,
          "\n    %s holds a backup with a sound header: copy it to "
          "KALDER.DIC to restore the dictionary.",
          name);
    }
    platform.close(handle);
  };
  consider("VESKOR.BAK");
  char on_drive[] = "A:VESKOR.BAK";
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    on_drive[0] = drive;
    consider(on_drive);
  }
}

void check_dictionary(Run& run) {
  LayoutProblem problem;
  if (check_dictionary_header(run.platform, run.files.source, &problem)) {
    return;
  }
  say(run.console, "\n\n*** KALDER.DIC is not a sound dictionary: %s.",
      problem.text);
  say(run.console, "\n    Nothing has been changed.");
  settle_cause(run);  // the search for backups is no part of the failure
  point_to_backups(run);
  close_working_files(run);
  end_program(1);
}

int16_t copy_stream(Run& run) {
  for (;;) {
    const int32_t copied =
        run.platform.copy(run.files.source, run.files.target, INT32_MAX);
    if (copied < 0) {
      run.files.no_room = run.platform.last_error() == kErrorNoSpace;
      return -1;
    }
    if (copied == 0) return 0;
  }
}

constexpr char kCannotOpen[] = "\n\n*** Cannot open file %s ... Check drive.";

[[noreturn]] static void end_with_backup_refused(Run& run,
                                                 const char* message) {
  say(run.console, message, run.files.backup_name);
  close_working_files(run);
  end_program(2);
}

// Ends the run before a byte of a backup that is not the run's own to
// write is changed: the message says why (what) and where the backup can
// go instead; the cause line gives the path and the reason.
[[noreturn]] static void end_with_backup_not_own(Run& run, const char* what,
                                                 const std::string& reason) {
  const char letter = run.files.answer[0];
  const std::string text =
      std::string("\n\n*** %s ") + what +
      "\n    Nothing has been changed: set " + DriveMap::setting_name(letter) +
      " to a directory of your own to keep the backup there.";
  run.cause = describe_failure(run.platform, "use %s as the backup",
                               run.files.backup_name, reason);
  run.cause_settled = true;
  end_with_backup_refused(run, text.c_str());
}

// What stood under the backup's name where its open found no file to use.
[[noreturn]] static void end_with_backup_unopened(Run& run, FileKind found) {
  switch (found) {
    case FileKind::kSymbolicLink:
      end_with_backup_not_own(
          run,
          "is a symbolic link, and the backup is never written through one.",
          "it is a symbolic link");
    case FileKind::kDirectory:
      end_with_backup_not_own(run, "is a directory, not a file.",
                              "it is a directory");
    case FileKind::kOther:
      end_with_backup_not_own(
          run, "is a FIFO, a device or a socket, not a regular file.",
          "it is no regular file");
    case FileKind::kNone:
    case FileKind::kRegular:
      break;
  }
  end_with_backup_refused(run, kCannotOpen);
}

// Before a byte of the backup is written: it is opened without being
// emptied and without following a link, so that it can be found to be
// the dictionary or the list under another name, or a file that is not
// the user's own to overwrite, and locked against another run that may be
// rebuilding from it; it is given the dictionary's permission bits and
// only then emptied, all through the one handle that the backup is then
// written through.
static void claim_backup(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileKind found = FileKind::kNone;
  files.backup = platform.open_write_keep(
      files.backup_name, files.dictionary.permissions & 0777, &found);
  if (files.backup < 0) end_with_backup_unopened(run, found);
  FileIdentity& backup = files.backup_identity;
  if (platform.identify(files.backup, &backup) != 0) {
    end_with_backup_refused(run, kCannotOpen);
  }
  if (backup.same_file(files.dictionary)) {
    end_with_backup_refused(
        run,
        "\n\n*** %s is KALDER.DIC itself under another name."
        "\n    Nothing has been changed: choose a drive where the backup is "
        "a file of its own.");
  }
  if (backup.same_file(files.list_identity)) {
    end_with_backup_refused(
        run,
        "\n\n*** %s is KALDER.ADD itself under another name."
        "\n    Nothing has been changed: choose a drive where the backup is "
        "a file of its own.");
  }
  // A file this open made is the user's, whatever owner a shared mount
  // shows for it.
  if (found == FileKind::kRegular && !backup.runner_owns) {
    end_with_backup_not_own(run, "belongs to another user.",
                            "another user owns it");
  }
  // A second name may be another file of the user's, which the backup
  // would overwrite.
  if (backup.names > 1) {
    end_with_backup_not_own(
        run,
        "has another name as well, and writing it would change that file too.",
        "it has " + std::to_string(backup.names) + " names (hard links)");
  }
  const LockResult lock = platform.lock(files.backup);
  if (lock == LockResult::kHeld) {
    end_with_backup_refused(
        run,
        "\n\n*** Another run of DORVANT is using %s."
        "\n    Nothing has been changed: try again when it has ended.");
  }
  if (lock != LockResult::kTaken) end_with_backup_refused(run, kCannotOpen);
  // An older backup whose bits cannot be changed will do if it shows no
  // more than the dictionary does.
  const uint32_t wider = backup.permissions & 0777 & ~files.dictionary.permissions;
  if (platform.set_permissions(files.backup, files.dictionary.permissions) !=
          0 &&
      wider != 0) {
    end_with_backup_refused(run, kCannotOpen);
  }
  if (platform.truncate(files.backup) != 0) {
    end_with_backup_refused(run, kCannotOpen);
  }
}

void make_backup(Run& run) {
  std::memcpy(run.files.backup_name, run.files.answer, 2);
  std::strcpy(run.files.backup_name + 2, "VESKOR.BAK");
  claim_backup(run);
  // The handle stays open after the copy: it holds the backup's lock.
  run.files.target = run.files.backup;
  say(run.console, "\n\nCreating VESKOR.BAK .....");
  bool whole = copy_stream(run) == 0;
  // The backup must be on the disk before KALDER.DIC is emptied.
  if (whole && run.platform.flush_to_disk(run.files.target) != 0) {
    whole = false;
    run.files.no_room = run.platform.last_error() == kErrorNoSpace;
  }
  if (whole && run.platform.flush_directory(run.files.backup_name) != 0) {
    whole = false;
    run.files.no_room = false;
  }
  run.files.target = 0;
  if (!whole) {
    say(run.console, "\n\n*** Cannot make backup copy of KALDER.DIC");
    if (run.files.no_room) {
      say(run.console, "\n*** Insufficient room on drive %s.",
          run.files.answer);
    }
    close_working_files(run);
    end_program(4);
  }
  close_working_files(run);
}

// Whether the backup opened again by its name is the file that was
// written: another file may have been put under the name meanwhile.
static bool is_backup_written(Run& run) {
  FileIdentity reopened;
  if (run.platform.identify(run.files.source, &reopened) != 0) return false;
  if (reopened.same_file(run.files.backup_identity)) return true;
  run.cause =
      describe_failure(run.platform, "open %s again", run.files.backup_name,
                       "it is no longer the file the backup was written to");
  run.cause_settled = true;
  return false;
}

void open_rebuild_files(Run& run) {
  run.files.source =
      run.platform.open_read(run.files.backup_name, ReadMode::kBinary);
  if (run.files.source < 0 || !is_backup_written(run)) {
    say(run.console, "\n\n*** Cannot open the %s file just created.",
        run.files.backup_name);
    close_working_files(run);
    end_program(5);
  }
  // From here until the new dictionary is whole on the disk, a request to
  // stop waits: KALDER.DIC is never left half written by one.
  run.platform.hold_signals();
  run.files.signals_held = true;
  run.files.target = run.platform.open_write("KALDER.DIC");
  if (run.files.target < 0) {
    say(run.console, "\n\n*** Cannot create new KALDER.DIC file.");
    print_restore_advice(run);
    end_program(6);
  }
}

void print_restore_advice(Run& run) {
  say(run.console, "\nCopy your backup file, %s, back to KALDER.DIC",
      run.files.backup_name);
}

bool close_working_files(Run& run) {
  bool all_closed = true;
  for (Handle* handle :
       {&run.files.source, &run.files.list, &run.files.target}) {
    if (*handle > 0 && run.platform.close(*handle) != 0) all_closed = false;
    *handle = 0;
  }
  reset_working_handles(run);
  return all_closed;
}

}  // namespace dorvant
