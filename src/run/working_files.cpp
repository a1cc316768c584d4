#include "run/working_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "merge/dictionary_image.h"
#include "run/run_ending.h"

namespace dorvant {

static StepOutcome dictionary_unopened(Run& run, Status cause) {
  // A dictionary that is there but may not be written is refused before
  // anything is made; the cause line gives the system's reason.
  const int error = cause.error();
  const bool refused = error == EACCES || error == EPERM || error == EROFS;
  FileIdentity there;
  if (!run.options.dry_run && refused &&
      run.platform.files.identify_name("KALDER.DIC", &there).ok()) {
    return ended(Ending::kDictionaryUnwritable, std::move(cause));
  }
  return ended(Ending::kDictionaryUnopened, std::move(cause));
}

// The outcome of taking a lock of the dictionary: on, or the ending.
static StepOutcome locked(Status lock, bool held) {
  if (lock.ok()) return go_on();
  return ended(held ? Ending::kDictionaryInUse : Ending::kDictionaryUnlocked,
               std::move(lock));
}

// Whether another run holds the dictionary's lock: a dry run takes it on a
// handle of its own and lets it go at once, so that it keeps no update
// waiting, and refuses as an update does.
static StepOutcome lock_dictionary(Run& run) {
  bool held = false;
  if (!run.options.dry_run) {
    Status lock = run.files.dictionary_file.lock(&held);
    return locked(std::move(lock), held);
  }
  File probe;
  Status opened =
      run.platform.files.open_read("KALDER.DIC", ReadMode::kBinary, &probe);
  if (!opened.ok()) return ended(Ending::kDictionaryUnlocked, std::move(opened));
  Status lock = probe.lock(&held);
  return locked(std::move(lock), held);
}

StepOutcome open_dictionary(Run& run) {
  FileSystem& system = run.platform.files;
  WorkingFiles& files = run.files;
  Status opened =
      run.options.dry_run
          ? system.open_read("KALDER.DIC", ReadMode::kBinary,
                             &files.dictionary_file)
          : system.open_update("KALDER.DIC", &files.dictionary_file);
  if (!opened.ok()) return dictionary_unopened(run, std::move(opened));
  Status identified = files.dictionary_file.identify(&files.dictionary);
  if (!identified.ok()) {
    return ended(Ending::kDictionaryUnopened, std::move(identified));
  }
  StepOutcome step = lock_dictionary(run);
  // A dry run reads the dictionary as kalder's readers do: never while an
  // update has it emptied, and waiting for such an update to end.
  if (step.goes_on() && run.options.dry_run) {
    bool held = false;
    Status window =
        files.dictionary_file.lock_window(WindowLock::kShared, true, &held);
    step = locked(std::move(window), held);
  }
  return step;
}

StepOutcome open_update_list(Run& run) {
  WorkingFiles& files = run.files;
  Status opened = run.platform.files.open_read("KALDER.ADD", ReadMode::kText,
                                               &files.list);
  if (!opened.ok()) return ended(Ending::kListUnopened, std::move(opened));
  Status identified = files.list.identify(&files.list_identity);
  if (!identified.ok()) {
    return ended(Ending::kListUnopened, std::move(identified));
  }
  return go_on();
}

// Names each VESKOR.BAK, in the current directory or on a drive, whose
// header is sound: the way back after a run that was cut short. A file
// reached by two names is named once. Only a file a run could have written
// is named: never a symbolic link, nor a file of another user, since the
// advice is to copy it over the dictionary.
void point_to_backups(Run& run) {
  FileSystem& system = run.platform.files;
  FileIdentity named[27];
  int found = 0;
  auto consider = [&](const char* name) {
    std::string link_target;
    if (system.read_link(name, &link_target).ok()) return;
    File file;
    if (!system.open_read(name, ReadMode::kBinary, &file).ok()) return;
    FileIdentity identity;
    LayoutProblem problem;
    bool skip = !file.identify(&identity).ok() || !identity.runner_owns ||
                identity.same_file(run.files.dictionary);
    for (int i = 0; i < found && !skip; ++i) skip = identity.same_file(named[i]);
    if (!skip && check_dictionary_header(file, &problem)) {
      named[found++] = identity;
      say(run.console,
          "\n    %s holds a backup with a sound header: copy it to "
          "KALDER.DIC to restore the dictionary.",
          name);
    }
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
  // The run's index is read again from the source before the merge.
  if (check_dictionary_header(run.files.dictionary_file, &unsound.problem,
                              run.index)) {
    return go_on();
  }
  // The search for backups that follows is no part of the failure.
  unsound.cause = unsound.problem.failure;
  return unsound;
}

Status copy_stream(Run& run, File& from, File& to) {
  for (;;) {
    int32_t copied = 0;
    Status status = to.copy_from(from, INT32_MAX, &copied);
    if (!status.ok()) {
      // Either side may have failed; the reason tells which.
      run.files.no_room = status.error() == kErrorNoSpace;
      return status;
    }
    if (copied == 0) return {};
  }
}

// Ends the run before a byte of a backup that is not the run's own to
// write is changed; the cause line gives the path and the reason.
static StepOutcome backup_not_own(Run& run, Ending ending,
                                  const std::string& reason) {
  return ended(ending, Status::found(run.platform.files, "use %s as the backup",
                                     run.files.backup_name, reason));
}

// What stood under the backup's name where its open found no file to use.
static StepOutcome backup_unopened(Run& run, FileKind found, Status cause) {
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
  FileSystem& system = run.platform.files;
  WorkingFiles& files = run.files;
  *claimed = false;
  FileKind found = FileKind::kNone;
  Status opened = system.open_read_no_follow(files.backup_name, &found,
                                             &files.older_backup);
  if (!opened.ok() && found == FileKind::kNone) {
    opened = system.open_write_keep(files.backup_name,
                                    files.dictionary.permissions & 0777, &found,
                                    &files.older_backup);
  }
  if (!opened.ok()) return backup_unopened(run, found, std::move(opened));
  FileIdentity older;
  Status identified = files.older_backup.identify(&older);
  if (!identified.ok()) {
    return ended(Ending::kBackupUnopened, std::move(identified));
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
  bool held = false;
  Status lock = files.older_backup.lock(&held);
  if (!lock.ok()) {
    return ended(held ? Ending::kBackupInUse : Ending::kBackupUnopened,
                 std::move(lock));
  }
  FileIdentity named;
  if (system.identify_name(files.backup_name, &named).ok() &&
      named.same_file(older)) {
    *claimed = true;
    return go_on();
  }
  files.older_backup = File();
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
  WorkingFiles& files = run.files;
  const std::string prefix = std::string(files.answer) + "VESKOR.BAK.new-";
  // A failure is named by the directory and prefix of the name it would
  // have had.
  Status made = run.platform.files.create_temporary(prefix.c_str(), &files.backup);
  if (!made.ok()) return ended(Ending::kBackupUnopened, std::move(made));
  files.temporary_name = files.backup.name();
  Status lock = files.backup.lock();
  if (!lock.ok()) return ended(Ending::kBackupUnopened, std::move(lock));
  files.backup.set_permissions(files.dictionary.permissions);
  return go_on();
}

// The new backup whole on the disk under its temporary name.
static Status write_new_backup(Run& run) {
  WorkingFiles& files = run.files;
  Status copied = copy_stream(run, files.dictionary_file, files.backup);
  if (!copied.ok()) return copied;
  // The disk writes the copy while the source is read and merged; the
  // flush below tells any write error, so a failure here is no failure of
  // the run.
  files.backup.start_write_back();
  merge_while_backup_flushes(run);
  flush_transcript(run);
  Status flush = files.backup.flush();
  if (!flush.ok()) {
    files.no_room = flush.error() == kErrorNoSpace;
    return flush;
  }
  files.no_room = false;
  return files.backup.identify(&files.backup_identity);
}

// The new backup given the name VESKOR.BAK in one step, so that the name
// is at every moment the older backup whole (or the empty file of the
// claim) or the new one whole; only while the name still reaches the file
// that this run claimed and holds locked, so that a backup that another
// run put there meanwhile is never replaced.
static StepOutcome put_new_backup_in_place(Run& run) {
  FileSystem& system = run.platform.files;
  WorkingFiles& files = run.files;
  FileIdentity named;
  FileIdentity claimed;
  Status identified = system.identify_name(files.backup_name, &named);
  if (identified.ok()) identified = files.older_backup.identify(&claimed);
  if (!identified.ok()) return ended(Ending::kBackupUnmade, std::move(identified));
  if (!named.same_file(claimed)) {
    return ended(
        Ending::kBackupInUse,
        Status::found(
            system, "use %s as the backup", files.backup_name,
            "another file was put under its name while the backup was made"));
  }
  // A failure is named by the name it was to get, and the file that was to
  // get it.
  Status renamed =
      system.rename(files.temporary_name.c_str(), files.backup_name);
  if (!renamed.ok()) return ended(Ending::kBackupUnmade, std::move(renamed));
  files.backup.set_name(files.backup_name);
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
  platform.signals.hold_signals();
  files.signals_held = true;
  step = create_new_backup(run);
  if (!step.goes_on()) return step;
  say(run.console, "\n\nCreating VESKOR.BAK .....");
  Status written = write_new_backup(run);
  if (!written.ok()) return ended(Ending::kBackupUnmade, std::move(written));
  files.signals_held = false;
  const int stop_signal = platform.signals.release_signals();
  if (stop_signal != 0) {
    return stopped(Ending::kStoppedBeforeBackup, stop_signal);
  }
  step = put_new_backup_in_place(run);
  if (!step.goes_on()) return step;
  Status flushed = platform.files.flush_directory(files.backup_name);
  if (!flushed.ok()) return ended(Ending::kBackupUnmade, std::move(flushed));
  // The list has been read: it is done with.
  files.list.close();
  return go_on();
}

// Whether the backup opened again by its name is the file that was
// written: another file may have been put under the name meanwhile.
static Status is_backup_written(Run& run) {
  FileIdentity reopened;
  Status identified = run.files.source.identify(&reopened);
  if (!identified.ok()) return identified;
  if (reopened.same_file(run.files.backup_identity)) return {};
  return Status::found(run.platform.files, "open %s again",
                       run.files.backup_name,
                       "it is no longer the file the backup was written to");
}

StepOutcome open_rebuild_source(Run& run) {
  Status opened = run.platform.files.open_read(
      run.files.backup_name, ReadMode::kBinary, &run.files.source);
  if (!opened.ok()) return ended(Ending::kSourceUnopened, std::move(opened));
  Status written = is_backup_written(run);
  if (!written.ok()) return ended(Ending::kSourceUnopened, std::move(written));
  return go_on();
}

void flush_transcript(Run& run) { run.console.flush(); }

StepOutcome dictionary_still_named(Run& run) {
  FileIdentity named;
  if (run.platform.files.identify_name("KALDER.DIC", &named).ok() &&
      named.same_file(run.files.dictionary)) {
    return go_on();
  }
  return ended(
      Ending::kDictionaryReplaced,
      Status::found(
          run.platform.files, "rebuild %s", "KALDER.DIC",
          "the name no longer reaches the file that the run opened and locked"));
}

StepOutcome take_rebuild_window(Run& run) {
  Status lock =
      run.files.dictionary_file.lock_window(WindowLock::kExclusive, true);
  if (lock.ok()) return go_on();
  return ended(Ending::kWindowUnlocked, std::move(lock));
}

void release_rebuild_window(Run& run) {
  // Readers wait for the lock, not for its release to succeed: the close
  // at the end of the run lets it go in any case.
  run.files.dictionary_file.unlock_window();
}

// The backup that the run holds, checked again to be the file it wrote,
// copied back over the emptied KALDER.DIC through the dictionary's file,
// its header last, and flushed: a put-back cut short leaves a file that
// the next run's header check refuses, naming the backup.
static bool put_back(Run& run) {
  WorkingFiles& files = run.files;
  FileIdentity held;
  BlockIndex backup;
  int32_t size = -1;
  return files.source.is_open() && files.source.identify(&held).ok() &&
         held.same_file(files.backup_identity) &&
         files.source.seek(0, SeekFrom::kStart).ok() &&
         read_header_fields(files.source, backup).ok() &&
         files.dictionary_file.truncate().ok() &&
         copy_header_last(files.source, files.dictionary_file,
                          header_size(backup))
             .ok() &&
         files.dictionary_file.size(&size).ok() &&
         size == files.backup_identity.size &&
         files.dictionary_file.flush().ok();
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
  if (run.platform.files.identify_name(run.files.backup_name, &named).ok() &&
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

}  // namespace dorvant
