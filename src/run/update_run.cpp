#include <cstring>
#include <initializer_list>
#include <string>
#include <memory>

#include "dictionary/header_io.h"
#include "list/list_ordering.h"
#include "list/update_list_reader.h"
#include "merge/merge_pass.h"
#include "merge/rebuild_finish.h"
#include "platform/read_only_platform.h"
#include "run/console_answers.h"
#include "run/dry_run.h"
#include "run/failure_cause.h"
#include "run/record_messages.h"
#include "run/restore.h"
#include "run/run.h"
#include "run/working_files.h"

namespace dorvant {

void end_program(int code) { throw ProgramEnd{code}; }

int list_exit_code(ListOutcome outcome) {
  switch (outcome) {
    case ListOutcome::kRecords:
      return 0;
    case ListOutcome::kUnreadable:
    case ListOutcome::kEmpty:
      return 7;
    case ListOutcome::kNoRecords:
      return 8;
  }
  return 8;
}

ListContext list_context(Run& run) {
  return {run.platform, run.files.list, run.console,
          run.block_buffer, run.list,  run.records};
}

MergeContext merge_context(Run& run, Handle source, RecordReporter& reporter) {
  return {run.platform, source,                     run.image,
          run.block_buffer, run.output_buffer,      run.index,
          run.words,    merge_records(run.records), run.merge,
          reporter};
}

void end_with_rebuild_failure(Run& run, const RebuildOutcome& outcome) {
  note_rebuild_failure(run, outcome);
  say(run.console, "\n*** Problem constructing new dictionary.");
  if (run.files.emptied) {
    restore_dictionary(run);
  } else {
    say(run.console, "\n    KALDER.DIC has not been changed.");
  }
  end_program(9);
}

namespace {

void allocate_buffers(Run& run) {
  // The requests are all made before any result is looked at.
  run.block_buffer = run.platform.allocate(kBufferSize);
  run.output_buffer = run.platform.allocate(kBufferSize);
  run.image.bytes = run.platform.allocate(kMaxImageBytes);
  if (run.block_buffer == nullptr || run.output_buffer == nullptr ||
      run.image.bytes == nullptr) {
    say(run.console, "\n\n*** DORVANT requires 128K available memory.");
    say(run.console, "\n    There is insufficient memory available to run.");
    end_program(3);
  }
}

// The new dictionary, whole in the image, from the backup: every block
// that a request reaches is walked before a byte of KALDER.DIC changes.
void merge_into_image(Run& run) {
  open_rebuild_source(run);
  if (!read_header(run.platform, run.files.source, run.index)) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kRead, RebuildFile::kSource));
  }
  start_image(run.image, run.index);
  ConsoleRecordReporter reporter(run.console);
  MergeContext merge = merge_context(run, run.files.source, reporter);
  RebuildOutcome outcome = merge_pass(merge);
  run.records_not_applied = reporter.not_applied();
  if (outcome.ok()) outcome = copy_rest(merge);
  if (outcome.ok()) outcome = finish_rebuild(run.image, run.index);
  if (!outcome.ok()) end_with_rebuild_failure(run, outcome);
}

[[noreturn]] void end_with_dictionary_replaced(Run& run) {
  say(run.console,
      "\n\n*** KALDER.DIC was replaced by another file during the run."
      "\n    Nothing has been changed: the update was not applied.");
  end_program(6);
}

// The image written over KALDER.DIC through the handle that the run opened
// and locked at its start, and flushed. A request to stop waits meanwhile:
// KALDER.DIC is never left half written by one.
void write_dictionary(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  platform.hold_signals();
  files.signals_held = true;
  if (!dictionary_still_named(run)) end_with_dictionary_replaced(run);
  take_rebuild_window(run);
  flush_transcript(run);
  files.emptied = true;
  if (platform.truncate(files.dictionary_file) != 0) {
    say(run.console, "\n\n*** Cannot create new KALDER.DIC file.");
    restore_dictionary(run);
    end_program(6);
  }
  const RebuildOutcome written =
      write_image(platform, files.dictionary_file, run.image);
  if (!written.ok()) end_with_rebuild_failure(run, written);
  flush_transcript(run);
  if (platform.flush_to_disk(files.dictionary_file) != 0) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kFlush, RebuildFile::kTarget));
  }
  files.emptied = false;
  release_rebuild_window(run);
  files.signals_held = false;
  const int stop_signal = platform.release_signals();
  close_working_files(run);
  if (stop_signal != 0) {
    say(run.console,
        "\n\n*** DORVANT was asked to stop. KALDER.DIC was rebuilt whole "
        "first, with the changes.");
    end_program(128 + stop_signal);
  }
}

void rebuild_dictionary(Run& run) {
  merge_into_image(run);
  write_dictionary(run);
}

void update(Run& run) {
  reset_working_handles(run);
  run.console.set_cursor(24, 0);
  say(run.console, "DORVANT");
  if (run.options.restore) {
    restore_from_backup(run);
    return;
  }
  allocate_buffers(run);
  open_dictionary(run);
  check_dictionary(run);
  open_update_list(run);
  ListContext list = list_context(run);
  ListOutcome outcome = read_update_list(list);
  if (outcome == ListOutcome::kRecords) outcome = order_records(list);
  if (outcome != ListOutcome::kRecords) end_program(list_exit_code(outcome));
  if (run.options.dry_run) {
    dry_run(run);
    return;
  }
  ask_backup_drive(run);
  make_backup(run);
  rebuild_dictionary(run);
  say(run.console, "\n\nKALDER dictionary successfully updated.");
  say(run.console, "\nYour backup dictionary is: %s", run.files.backup_name);
  offer_list_erase(run);
}

}  // namespace

int run_update(Platform& platform, Console& console,
               const RunOptions& options) {
  // A dry run changes nothing through any of its stages.
  ReadOnlyPlatform read_only(platform);
  // The run's state is large; it lives for the run, not on the stack.
  auto run = std::make_unique<Run>(
      options.dry_run ? static_cast<Platform&>(read_only) : platform, console);
  run->options = options;
  int code = 0;
  try {
    update(*run);
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  // A failure inside the rebuild ends the run with its own code; a stop
  // signal held meanwhile adds nothing to it.
  if (run->files.signals_held) platform.release_signals();
  // What the operating system would do at the end of the process; the
  // locks go last.
  const WorkingFiles& files = run->files;
  for (Handle handle : {files.source, files.list, files.backup,
                        files.older_backup, files.dictionary_file}) {
    if (handle > 0) platform.close(handle);
  }
  // A new backup that never reached its name is no one's.
  if (!files.temporary_name.empty()) {
    platform.remove(files.temporary_name.c_str());
  }
  platform.release(run->block_buffer);
  platform.release(run->output_buffer);
  platform.release(run->image.bytes);
  console.end_output();
  report_cause(*run, code);
  // The transcript is the run's report: one that did not reach its reader
  // is said to have failed. An update keeps its code, which tells what
  // became of the dictionary; a dry run, whose output is its result,
  // fails with 1.
  if (console.output_error() != 0) {
    const std::string line = "dorvant: cannot write standard output: " +
                             std::string(std::strerror(console.output_error())) +
                             "\n";
    console.write_error(line.data(), line.size());
    if (code == 0 && options.dry_run) code = 1;
  }
  return code;
}

}  // namespace dorvant
