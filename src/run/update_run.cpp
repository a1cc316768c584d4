#include <initializer_list>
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

MergeContext merge_context(Run& run, Handle target, RecordReporter& reporter) {
  return {run.platform, run.files.source,           target,
          run.block_buffer, run.output_buffer,      run.index,
          run.words,    merge_records(run.records), run.merge,
          reporter};
}

void end_with_rebuild_failure(Run& run, const RebuildOutcome& outcome) {
  note_rebuild_failure(run, outcome);
  say(run.console, "\n*** Problem constructing new dictionary.");
  print_restore_advice(run);
  end_program(9);
}

namespace {

void allocate_buffers(Run& run) {
  // Both requests are made before either result is looked at.
  run.block_buffer = run.platform.allocate(kBufferSize);
  run.output_buffer = run.platform.allocate(kBufferSize);
  if (run.block_buffer == nullptr || run.output_buffer == nullptr) {
    say(run.console, "\n\n*** DORVANT requires 128K available memory.");
    say(run.console, "\n    There is insufficient memory available to run.");
    end_program(3);
  }
}

// From the backup to a whole new KALDER.DIC on the disk.
void rebuild_dictionary(Run& run) {
  open_rebuild_files(run);
  if (!read_header(run.platform, run.files.source, run.index)) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kRead, RebuildFile::kSource));
  }
  if (!write_header(run.platform, run.files.target, run.index)) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kWrite, RebuildFile::kTarget));
  }
  ConsoleRecordReporter reporter(run.console);
  MergeContext merge = merge_context(run, run.files.target, reporter);
  RebuildOutcome outcome = merge_pass(merge);
  run.records_not_applied = reporter.not_applied();
  if (!outcome.ok()) end_with_rebuild_failure(run, outcome);
  if (copy_stream(run) != 0) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kCopy, RebuildFile::kTarget));
  }
  outcome = finish_rebuild(run.platform, run.files.target, run.block_buffer,
                           run.index);
  if (!outcome.ok()) end_with_rebuild_failure(run, outcome);
  if (run.platform.flush_to_disk(run.files.target) != 0) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kFlush, RebuildFile::kTarget));
  }
  // Only the close of the new dictionary can cost data; the backup was
  // only read.
  Handle target = run.files.target;
  run.files.target = 0;
  if (run.platform.close(target) != 0) {
    end_with_rebuild_failure(
        run, file_failure(FileOperation::kClose, RebuildFile::kTarget));
  }
  run.files.signals_held = false;
  const int stop_signal = run.platform.release_signals();
  close_working_files(run);
  if (stop_signal != 0) {
    say(run.console,
        "\n\n*** DORVANT was asked to stop. KALDER.DIC was rebuilt whole "
        "first, with the changes.");
    end_program(128 + stop_signal);
  }
}

void update(Run& run) {
  reset_working_handles(run);
  run.console.set_cursor(24, 0);
  say(run.console, "DORVANT");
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
  for (Handle handle : {run->files.source, run->files.list, run->files.target,
                        run->files.backup, run->files.dictionary_lock}) {
    if (handle > 0) platform.close(handle);
  }
  platform.release(run->block_buffer);
  platform.release(run->output_buffer);
  console.end_output();
  report_cause(*run, code);
  return code;
}

}  // namespace dorvant
