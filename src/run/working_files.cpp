#include "run/working_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "merge/dictionary_image.h"
#include "run/run_ending.h"

namespace dorvant {

void reset_working_handles(Run& run) {
  run.files.source = 0;
  run.files.list = 0;
}

static StepOutcome dictionary_unopened(Run& run, Operation open) {
  Status cause = Status::failed(run.platform, open, "KALDER.DIC");
  // A dictionary that is there but may not be written is refused before
  // anything is made; the cause line gives the system's reason.
  const int error = run.platform.last_error();
  const bool refused = error == EACCES || error == EPERM || error == EROFS;
  FileIdentity there;
  if (!run.options.dry_run && refused &&
      run.platform.identify_name("KALDER.DIC", &there) == 0) {
    return ended(Ending::kDictionaryUnwritable, std::move(cause));
  }
  return ended(Ending::kDictionaryUnopened, std::move(cause));
}

// The outcome of taking a lock of the named file: on, or the ending.
static StepOutcome locked(Run& run, LockResult lock, Operation operation,
                          const char* name) {
  if (lock == LockResult::kTaken) return go_on();
  const bool held = lock == LockResult::kHeld;
  return ended(held ? Ending::kDictionaryInUse : Ending::kDictionaryUnlocked,
               Status::not_locked(run.platform, operation, name, held));
}

// Whether another run holds the dictionary's lock: a dry run takes it on a
// handle of its own and lets it go at once, so that it keeps no update
// waiting, and refuses as an update does.
static StepOutcome lock_dictionary(Run& run) {
  Platform& platform = run.platform;
  if (!run.options.dry_run) {
    return locked(run, platform.lock(run.files.dictionary_file),
                  Operation::kLock, "KALDER.DIC");
  }
  const Handle probe = platform.open_read("KALDER.DIC", ReadMode::kBinary);
  if (probe < 0) {
    return ended(Ending::kDictionaryUnlocked,
                 Status::failed(platform, Operation::kOpenRead, "KALDER.DIC"));
  }
  StepOutcome lock =
      locked(run, platform.lock(probe), Operation::kLock, "KALDER.DIC");
  platform.close(probe);
  return lock;
}

StepOutcome open_dictionary(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  const Operation open =
      run.options.dry_run ? Operation::kOpenRead : Operation::kOpenUpdate;
  files.dictionary_file =
      run.options.dry_run ? platform.open_read("KALDER.DIC", ReadMode::kBinary)
                          : platform.open_update("KALDER.DIC");
  if (files.dictionary_file < 0) return dictionary_unopened(run, open);
  if (platform.identify(files.dictionary_file, &files.dictionary) != 0) {
    return ended(Ending::kDictionaryUnopened,
                 Status::failed(platform, Operation::kIdentify, "KALDER.DIC"));
  }
  StepOutcome step = lock_dictionary(run);
  // A dry run reads the dictionary as kalder's readers do: never while an
  // update has it emptied, and waiting for such an update to end.
  if (step.goes_on() && run.options.dry_run) {
    step = locked(run,
                  platform.lock_window(files.dictionary_file,
                                       WindowLock::kShared, true),
                  Operation::kLockWindow, "KALDER.DIC");
  }
  return step;
}

StepOutcome open_update_list(Run& run) {
  Platform& platform = run.platform;
  run.files.list = platform.open_read("KALDER.ADD", ReadMode::kText);
  if (run.files.list < 0) {
    return ended(Ending::kListUnopened,
                 Status::failed(platform, Operation::kOpenRead, "KALDER.ADD"));
  }
  if (platform.identify(run.files.list, &run.files.list_identity) != 0) {
    return ended(Ending::kListUnopened,
                 Status::failed(platform, Operation::kIdentify, "KALDER.ADD"));
  }
  return go_on();
}

// Names each VESKOR.BAK, in the current directory or on a drive, whose
// header is sound: the way back after a run that was cut short. A file
// reached by two names is named once. Only a file a run could have written
// is named: never a symbolic link, nor a file of another user, since the
// advice is to copy it over the dictionary.
void point_to_backups(Run& run) {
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

StepOutcome check_dictionary(Run& run) {
  StepOutcome unsound = ended(Ending::kDictionaryUnsound);
  if (check_dictionary_header(run.platform, run.files.dictionary_file,
                              &unsound.problem)) {
    return go_on();
  }
  // The search for backups that follows is no part of the failure.
  unsound.cause = unsound.problem.failure.named(run.platform, "KALDER.DIC");
  return unsound;
}

Status copy_stream(Run& run, Handle from, const char* from_name, Handle to,
                   const std::string& to_name) {
  for (;;) {
    const int32_t copied = run.platform.copy(from, to, INT32_MAX);
    if (copied < 0) {
      run.files.no_room = run.platform.last_error() == kErrorNoSpace;
      // Either side may have failed; the reason tells which.
      return Status::failed(run.platform, Operation::kCopy, to_name)
          .with_other(run.platform, from_name);
    }
    if (copied == 0) return {};
  }
}

// Ends the run before a byte of a backup that is not the run's own to
// write is changed; the cause line gives the path and the reason.
static StepOutcome backup_not_own(Run& run, Ending ending,
                                  const std::string& reason) {
  return ended(ending, Status::found(run.platform, "use %s as the backup",
                                     run.files.backup_name, reason));
}

// What stood under the backup's name where its open found no file to use.
static StepOutcome backup_unopened(Run& run, FileKind found,
                                   Operation open) {
  // Taken first: what stood there is looked at by no further call.
  Status cause = Status::failed(run.platform, open, run.files.backup_name);
  switch (found) {
    case FileKind::kSymbolicLink:
      return backup_not_own(run, Ending::kBackupIsLink,
                            "it is a symbolic link");
    case FileKind::kDirectory:
      return backup_not_own(run, Ending::kBackupIsDirectory,
                            "it is a directory");
    case FileKind::kOther:
      return backup_not_own(run, Ending::kBackupIsNoRegularFile,
                            "it is no regular file");
    case FileKind::kNone:
    case FileKind::kRegular:
      break;
  }
  return ended(Ending::kBackupUnopened, std::move(cause));
}

// VESKOR.BAK claimed before the new backup is made. The file there is
// opened without following a link, so that it can be found to be the
// dictionary or the list under another name, or a file that is not the
// user's own to replace, and locked against another run that may be
// rebuilding from it; it is only read, so a read-only older backup of the
// user's own will do. Where there is none, an empty one is made in its
// place, exclusively, and locked: a second run that finds it locked ends
// at once, before it makes a backup of its own.
//
// Another run may have put its own backup under the name between the open
// and the lock: the claim then holds a file that no longer has the name,
// and is made again, on what the name reaches now.
static StepOutcome claim_older_backup_once(Run& run, bool* claimed) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  *claimed = false;
  FileKind found = FileKind::kNone;
  Operation open = Operation::kOpenReadNoFollow;
  files.older_backup = platform.open_read_no_follow(files.backup_name, &found);
  if (files.older_backup < 0 && found == FileKind::kNone) {
    open = Operation::kOpenWriteKeep;
    files.older_backup = platform.open_write_keep(
        files.backup_name, files.dictionary.permissions & 0777, &found);
  }
  if (files.older_backup < 0) {
    files.older_backup = 0;
    return backup_unopened(run, found, open);
  }
  FileIdentity older;
  if (platform.identify(files.older_backup, &older) != 0) {
    return ended(Ending::kBackupUnopened,
                 Status::failed(platform, Operation::kIdentify,
                                files.backup_name));
  }
  if (older.same_file(files.dictionary)) {
    return ended(Ending::kBackupIsDictionary);
  }
  if (older.same_file(files.list_identity)) return ended(Ending::kBackupIsList);
  // A file that the claim made is the user's, whatever owner a shared
  // mount shows for it.
  if (found == FileKind::kRegular && !older.runner_owns) {
    return backup_not_own(run, Ending::kBackupOfAnotherUser,
                          "another user owns it");
  }
  const LockResult lock = platform.lock(files.older_backup);
  if (lock != LockResult::kTaken) {
    const bool held = lock == LockResult::kHeld;
    return ended(held ? Ending::kBackupInUse : Ending::kBackupUnopened,
                 Status::not_locked(platform, Operation::kLock,
                                    files.backup_name, held));
  }
  FileIdentity named;
  if (platform.identify_name(files.backup_name, &named) == 0 &&
      named.same_file(older)) {
    *claimed = true;
    return go_on();
  }
  platform.close(files.older_backup);
  files.older_backup = 0;
  return go_on();
}

static StepOutcome claim_older_backup(Run& run) {
  // Each new attempt follows another run that got there first.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool claimed = false;
    const StepOutcome once = claim_older_backup_once(run, &claimed);
    if (!once.goes_on() || claimed) return once;
  }
  return ended(Ending::kBackupInUse);
}

// The new backup begins as a file of its own beside VESKOR.BAK, under a
// name that no other program can guess or prepare, locked before a byte is
// written; it gets the dictionary's permission bits where it can (it is
// made readable by its owner alone, which will do).
static StepOutcome create_new_backup(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  const std::string prefix = std::string(files.answer) + "VESKOR.BAK.new-";
  files.backup = platform.create_temporary(prefix.c_str(), &files.temporary_name);
  if (files.backup < 0) {
    files.backup = 0;
    files.temporary_name.clear();
    // Named by the directory and prefix of the name it would have had.
    return ended(Ending::kBackupUnopened,
                 Status::failed(platform, Operation::kCreateTemporary, prefix));
  }
  const LockResult lock = platform.lock(files.backup);
  if (lock != LockResult::kTaken) {
    return ended(Ending::kBackupUnopened,
                 Status::not_locked(platform, Operation::kLock,
                                    files.temporary_name,
                                    lock == LockResult::kHeld));
  }
  platform.set_permissions(files.backup, files.dictionary.permissions);
  return go_on();
}

// The new backup whole on the disk under its temporary name.
static Status write_new_backup(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  Status copied = copy_stream(run, files.dictionary_file, "KALDER.DIC",
                              files.backup, files.temporary_name);
  if (!copied.ok()) return copied;
  merge_while_backup_flushes(run);
  flush_transcript(run);
  if (platform.flush_to_disk(files.backup) != 0) {
    Status flush =
        Status::failed(platform, Operation::kFlush, files.temporary_name);
    files.no_room = platform.last_error() == kErrorNoSpace;
    return flush;
  }
  files.no_room = false;
  if (platform.identify(files.backup, &files.backup_identity) != 0) {
    return Status::failed(platform, Operation::kIdentify, files.temporary_name);
  }
  return {};
}

// The new backup given the name VESKOR.BAK in one step, so that the name
// is at every moment the older backup whole (or the empty file of the
// claim) or the new one whole; only while the name still reaches the file
// that this run claimed and holds locked, so that a backup that another
// run put there meanwhile is never replaced.
static StepOutcome put_new_backup_in_place(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileIdentity named;
  FileIdentity claimed;
  if (platform.identify_name(files.backup_name, &named) != 0 ||
      platform.identify(files.older_backup, &claimed) != 0) {
    return ended(Ending::kBackupUnmade,
                 Status::failed(platform, Operation::kIdentify,
                                files.backup_name));
  }
  if (!named.same_file(claimed)) {
    return ended(
        Ending::kBackupInUse,
        Status::found(
            platform, "use %s as the backup", files.backup_name,
            "another file was put under its name while the backup was made"));
  }
  if (platform.rename(files.temporary_name.c_str(), files.backup_name) != 0) {
    // Named by the name it was to get, and the file that was to get it.
    return ended(Ending::kBackupUnmade,
                 Status::failed(platform, Operation::kRename, files.backup_name)
                     .with_other(platform, files.temporary_name));
  }
  files.temporary_name.clear();
  return go_on();
}

StepOutcome make_backup(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  std::memcpy(files.backup_name, files.answer, 2);
  std::strcpy(files.backup_name + 2, "VESKOR.BAK");
  StepOutcome step = claim_older_backup(run);
  if (!step.goes_on()) return step;
  // A request to stop while the new backup is made leaves the older one
  // and no part of the new one.
  platform.hold_signals();
  files.signals_held = true;
  step = create_new_backup(run);
  if (!step.goes_on()) return step;
  say(run.console, "\n\nCreating VESKOR.BAK .....");
  Status written = write_new_backup(run);
  if (!written.ok()) return ended(Ending::kBackupUnmade, std::move(written));
  files.signals_held = false;
  const int stop_signal = platform.release_signals();
  if (stop_signal != 0) {
    return stopped(Ending::kStoppedBeforeBackup, stop_signal);
  }
  step = put_new_backup_in_place(run);
  if (!step.goes_on()) return step;
  if (platform.flush_directory(files.backup_name) != 0) {
    return ended(Ending::kBackupUnmade,
                 Status::failed(platform, Operation::kFlushDirectory,
                                files.backup_name));
  }
  close_working_files(run);
  return go_on();
}

// Whether the backup opened again by its name is the file that was
// written: another file may have been put under the name meanwhile.
static Status is_backup_written(Run& run) {
  FileIdentity reopened;
  if (run.platform.identify(run.files.source, &reopened) != 0) {
    return Status::failed(run.platform, Operation::kIdentify,
                          run.files.backup_name);
  }
  if (reopened.same_file(run.files.backup_identity)) return {};
  return Status::found(run.platform, "open %s again", run.files.backup_name,
                       "it is no longer the file the backup was written to");
}

StepOutcome open_rebuild_source(Run& run) {
  Platform& platform = run.platform;
  run.files.source = platform.open_read(run.files.backup_name, ReadMode::kBinary);
  if (run.files.source < 0) {
    return ended(Ending::kSourceUnopened,
                 Status::failed(platform, Operation::kOpenRead,
                                run.files.backup_name));
  }
  Status written = is_backup_written(run);
  if (!written.ok()) return ended(Ending::kSourceUnopened, std::move(written));
  return go_on();
}

void flush_transcript(Run& run) { run.console.flush(); }

StepOutcome dictionary_still_named(Run& run) {
  FileIdentity named;
  if (run.platform.identify_name("KALDER.DIC", &named) == 0 &&
      named.same_file(run.files.dictionary)) {
    return go_on();
  }
  return ended(
      Ending::kDictionaryReplaced,
      Status::found(
          run.platform, "rebuild %s", "KALDER.DIC",
          "the name no longer reaches the file that the run opened and locked"));
}

StepOutcome take_rebuild_window(Run& run) {
  const LockResult lock = run.platform.lock_window(
      run.files.dictionary_file, WindowLock::kExclusive, true);
  if (lock == LockResult::kTaken) return go_on();
  return ended(Ending::kWindowUnlocked,
               Status::not_locked(run.platform, Operation::kLockWindow,
                                  "KALDER.DIC", lock == LockResult::kHeld));
}

void release_rebuild_window(Run& run) {
  // Readers wait for the lock, not for its release to succeed: the close
  // at the end of the run lets it go in any case.
  run.platform.unlock_window(run.files.dictionary_file);
}

// The backup that the run holds, checked again to be the file it wrote,
// copied back over the emptied KALDER.DIC through the dictionary's handle,
// its header last, and flushed: a put-back cut short leaves a file that
// the next run's header check refuses, naming the backup.
static bool put_back(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  FileIdentity held;
  BlockIndex backup;
  return files.source > 0 && platform.identify(files.source, &held) == 0 &&
         held.same_file(files.backup_identity) &&
         platform.seek(files.source, 0, SeekFrom::kStart) == 0 &&
         read_header_fields(platform, files.source, backup).ok() &&
         platform.truncate(files.dictionary_file) == 0 &&
         copy_header_last(platform, files.source, files.dictionary_file,
                          header_size(backup))
             .ok() &&
         platform.size(files.dictionary_file) == files.backup_identity.size &&
         platform.flush_to_disk(files.dictionary_file) == 0;
}

void restore_dictionary(Run& run) {
  // What fails here adds nothing to the cause: the failure that brought
  // the run here is the one its cause line names.
  const bool put = put_back(run);
  release_rebuild_window(run);
  if (put) {
    run.files.emptied = false;
    say(run.console,
        "\n    KALDER.DIC has been put back as it was before the run.");
    return;
  }
  print_restore_advice(run);
}

void print_restore_advice(Run& run) {
  FileIdentity named;
  if (run.platform.identify_name(run.files.backup_name, &named) == 0 &&
      named.same_file(run.files.backup_identity)) {
    say(run.console, "\nCopy your backup file, %s, back to KALDER.DIC",
        run.files.backup_name);
    return;
  }
  say(run.console,
      "\n*** KALDER.DIC could not be put back, and %s cannot be found to be "
      "the backup this run made.",
      run.files.backup_name);
}

bool close_working_files(Run& run) {
  bool all_closed = true;
  for (Handle* handle : {&run.files.source, &run.files.list}) {
    if (*handle > 0 && run.platform.close(*handle) != 0) all_closed = false;
    *handle = 0;
  }
  reset_working_handles(run);
  return all_closed;
}

}  // namespace dorvant
