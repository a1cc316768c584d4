#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <memory>
#include <new>
#include <utility>

#include "dictionary/header_io.h"
#include "list/list_ordering.h"
#include "list/update_list_reader.h"
#include "merge/merge_pass.h"
#include "merge/rebuild_finish.h"
#include "platform/read_only_platform.h"
#include "run/console_answers.h"
#include "run/dry_run.h"
#include "run/record_messages.h"
#include "run/restore.h"
#include "run/run_ending.h"
#include "run/run.h"
#include "run/working_files.h"

namespace dorvant {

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
  return {run.files.list, run.console,
          run.block_buffer, run.list,  run.records, {}};
}

MergeContext merge_context(Run& run, RecordReporter& reporter) {
  return {run.source.bytes,  run.source.size,    run.image,
          run.block_buffer,  run.output_buffer,  run.index,
          run.words,         merge_records(run.records), run.merge,
          reporter};
}

void place_source(Run& run) {
  run.source.bytes = run.image.bytes + source_gap(merge_records(run.records));
}

void merge_while_backup_flushes(Run& run) {
  place_source(run);
  if (!read_source(run.files.dictionary_file, run.source).ok()) {
    return;
  }
  // The messages are made as the merge reports, and wait for the join.
  run.held_messages.hold_for(run.records.count);
  run.ahead.start(merge_context(run, run.held_messages));
}

namespace {

StepOutcome allocate_buffers(Run& run) {
  // The requests are all made before any result is looked at.
  Memory& memory = run.platform.memory;
  uint8_t** const blocks[] = {&run.block_buffer, &run.output_buffer,
                              &run.image.bytes};
  static_assert(std::size(blocks) == std::size(kRunBufferSizes));
  for (size_t i = 0; i < std::size(blocks); ++i) {
    *blocks[i] = memory.allocate(kRunBufferSizes[i]);
  }
  for (size_t i = 0; i < std::size(blocks); ++i) {
    if (*blocks[i] == nullptr) {
      return ended(Ending::kNoMemory, Status::no_memory(kRunBufferSizes[i]));
    }
  }
  return go_on();
}

// The list read and its records ordered for the merge.
StepOutcome read_requests(Run& run) {
  ListContext list = list_context(run);
  ListOutcome outcome = read_update_list(list);
  if (outcome == ListOutcome::kRecords) outcome = order_records(list);
  switch (outcome) {
    case ListOutcome::kRecords:
      return go_on();
    case ListOutcome::kUnreadable:
      return ended(Ending::kListUnread, list.failure);
    case ListOutcome::kEmpty:
      return ended(Ending::kListUnread);
    case ListOutcome::kNoRecords:
      break;
  }
  return ended(Ending::kListWithoutRecords);
}

StepOutcome rebuild_failure(const RebuildOutcome& outcome) {
  return rebuild_failed(Ending::kRebuildFailed, outcome);
}

// The new dictionary, whole in the image, from the backup's bytes: every
// block that a request reaches is walked before a byte of KALDER.DIC
// changes. The merge began while the backup was flushed; where it could
// not, the backup is read now and merged here.
StepOutcome make_new_image(Run& run) {
  const StepOutcome opened = open_rebuild_source(run);
  if (!opened.goes_on()) return opened;
  RebuildOutcome outcome;
  if (run.ahead.started()) {
    outcome = run.ahead.finish();
    run.held_messages.tell(run.console);
    run.records_not_applied = run.held_messages.not_applied();
  } else {
    ConsoleRecordReporter reporter(run.console);
    place_source(run);
    outcome = read_source(run.files.source, run.source);
    if (outcome.ok()) {
      MergeContext merge = merge_context(run, reporter);
      outcome = merge_into_image(merge);
    }
    run.records_not_applied = reporter.not_applied();
  }
  if (!outcome.ok()) return rebuild_failure(outcome);
  return go_on();
}

// The image written over KALDER.DIC through the file that the run opened
// and locked at its start, its header last, and flushed: a run cut short
// meanwhile leaves a file that the next run's header check refuses, and
// that run names the backup. A request to stop waits meanwhile: KALDER.DIC
// is never left half written by one.
StepOutcome write_dictionary(Run& run) {
  Platform& platform = run.platform;
  WorkingFiles& files = run.files;
  platform.signals.hold_signals();
  files.signals_held = true;
  StepOutcome step = dictionary_still_named(run);
  if (step.goes_on()) step = take_rebuild_window(run);
  if (!step.goes_on()) return step;
  flush_transcript(run);
  files.emptied = true;
  Status emptied = files.dictionary_file.truncate();
  if (!emptied.ok()) return ended(Ending::kDictionaryUnemptied, std::move(emptied));
  const RebuildOutcome written = write_image_header_last(
      files.dictionary_file, run.image, header_size(run.index));
  if (!written.ok()) return rebuild_failure(written);
  flush_transcript(run);
  Status flushed = files.dictionary_file.flush();
  if (!flushed.ok()) {
    return rebuild_failure(file_failure(RebuildFile::kTarget, std::move(flushed)));
  }
  files.emptied = false;
  release_rebuild_window(run);
  files.signals_held = false;
  const int stop_signal = platform.signals.release_signals();
  // The rebuild's source is done with.
  files.source.close();
  if (stop_signal != 0) {
    return stopped(Ending::kStoppedAfterRebuild, stop_signal);
  }
  return go_on();
}

// The run's sequence. Each step either goes on or names the ending that
// the run has come to.
StepOutcome update(Run& run) {
  run.console.set_cursor(24, 0);
  say(run.console, "DORVANT");
  if (run.options.restore) return restore_from_backup(run);
  // Each step's outcome is made where it is looked at and returned from
  // there: no outcome, with its statuses and texts, is moved into another
  // on the way through a run.
  using Step = StepOutcome (*)(Run&);
  for (const Step step : {allocate_buffers, open_dictionary, check_dictionary,
                          open_update_list, read_requests}) {
    StepOutcome outcome = step(run);
    if (!outcome.goes_on()) return outcome;
  }
  if (run.options.dry_run) return dry_run(run);
  for (const Step step :
       {ask_backup_drive, make_backup, make_new_image, write_dictionary}) {
    StepOutcome outcome = step(run);
    if (!outcome.goes_on()) return outcome;
  }
  say(run.console, "\n\nKALDER dictionary successfully updated.");
  say(run.console, "\nYour backup dictionary is: %s", run.files.backup_name);
  // A list that could not be erased leaves the run's work done, and says why.
  return ended(Ending::kDone, offer_list_erase(run));
}

}  // namespace

namespace {

// The one place where a want of memory of the C++ library (a name, a
// message, a cause line being made) reaches the run: its allocations
// report it by std::bad_alloc alone. The run ends as for buffers it cannot
// have, with KALDER.DIC put back if it was emptied.
int end_without_memory(Run& run) {
  try {
    return end_run(run, ended(Ending::kNoMemory, Status::no_memory(0)));
  } catch (const std::bad_alloc&) {
    return 3;  // the ending's own lines needed memory too
  }
}

// The run from its title to its ending's message: its exit code.
int run_to_ending(Run& run) {
  try {
    const StepOutcome step = update(run);
    // A merge still under way when the run came to its ending is done
    // before the ending looks at anything.
    run.ahead.wait();
    return end_run(run, step);
  } catch (const std::bad_alloc&) {
    run.ahead.wait();
    return end_without_memory(run);
  }
}

// The cause line and the transcript's own failure, once the run's files
// are closed. Returns the code, which a dry run's lost output changes.
int report_ending(Run& run, int code) {
  Console& console = run.console;
  try {
    if (!run.cause.ok()) {
      const std::string line = "dorvant: " + run.cause.describe() + "\n";
      console.write_error(line.data(), line.size());
    }
  } catch (const std::bad_alloc&) {
    // No memory for the cause line: the code and the transcript stand.
  }
  // The transcript is the run's report: one that did not reach its reader
  // is said to have failed. An update keeps its code, which tells what
  // became of the dictionary; a dry run, whose output is its result,
  // fails with 1.
  if (console.output_error() != 0) {
    char line[160];
    const int length =
        std::snprintf(line, sizeof line, "dorvant: cannot write standard output: %s\n",
                      std::strerror(console.output_error()));
    if (length > 0) {
      console.write_error(line, std::min(static_cast<size_t>(length),
                                         sizeof line - 1));
    }
    if (code == 0 && run.options.dry_run) code = 1;
  }
  return code;
}

}  // namespace

int run_update(Platform& platform, Console& console,
               const RunOptions& options) {
  // A dry run changes nothing through any of its stages.
  ReadOnlyPlatform read_only(platform);
  // The run's state is large; it lives for the run, not on the stack.
  std::unique_ptr<Run> run(new (std::nothrow) Run(
      options.dry_run ? static_cast<Platform&>(read_only) : platform, console));
  if (run == nullptr) {
    say(console, "DORVANT");
    say(console, "\n\n*** DORVANT requires 128K available memory.");
    say(console, "\n    There is insufficient memory available to run.");
    console.end_output();
    return 3;
  }
  run->options = options;
  const int code = run_to_ending(*run);
  // A failure inside the rebuild ends the run with its own code; a stop
  // signal held meanwhile adds nothing to it.
  if (run->files.signals_held) platform.signals.release_signals();
  const std::string temporary = std::move(run->files.temporary_name);
  {
    // What the operating system would do at the end of the process: the
    // run's files close, in the order that WorkingFiles gives them.
    const WorkingFiles closing = std::move(run->files);
  }
  // A new backup that never reached its name is no one's.
  if (!temporary.empty()) platform.files.remove(temporary.c_str());
  platform.memory.release(run->block_buffer);
  platform.memory.release(run->output_buffer);
  platform.memory.release(run->image.bytes);
  console.end_output();
  return report_ending(*run, code);
}

}  // namespace dorvant
