// One update run: the state that the run owns from start-up to exit, and the
// entry that drives the run from the title to the exit code.
//
// Every subsystem keeps its state in its own plain struct; the Run holds one
// of each, together with the platform and console that it works through, so
// that a test can drive a whole run, or one stage, in process.
#ifndef DORVANT_RUN_RUN_H_
#define DORVANT_RUN_RUN_H_

#include <cstdint>
#include <string>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "list/record_tables.h"
#include "list/update_list_reader.h"
#include "merge/dictionary_image.h"
#include "merge/merge_ahead.h"
#include "merge/merge_pass.h"
#include "merge/merge_records.h"
#include "merge/merge_state.h"
#include "merge/rebuild_outcome.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "run/options.h"
#include "run/record_messages.h"

namespace dorvant {

// A line typed at a question: up to 80 characters and its NUL.
constexpr int kTypedLineSize = 81;

// The image's memory, which holds the source too (place_source), behind
// room for two whole entries a record, as it has always been asked for:
// more than any list's source_gap, and pages that are never touched cost
// nothing.
constexpr int32_t kImageMemory =
    kMaxImageBytes + kMaxRecords * 2 * kEncodedEntrySize;
static_assert(kImageMemory - kMaxImageBytes >=
              most_source_gap(kMaxRecords, kWordSlotSize));
// The run's buffers, in the order in which the run asks for them at its
// start: BlockBuffer, OutputBuffer, the image's memory.
constexpr int32_t kRunBufferSizes[] = {kBufferSize, kBufferSize,
                                       kImageMemory};

// The run's open files and the names of its files. Each File closes itself
// when the run ends; they are declared in the reverse of the order in which
// they close then, as the operating system would close them at the end of
// the process: the files that only read first, the locks last.
struct WorkingFiles {
  // KALDER.DIC, opened once, for reading and writing (for reading only in
  // a dry run): it holds the dictionary's lock for the whole run, is read
  // for the check and the backup, and is emptied and written through, so
  // that no other file under its name is ever written.
  File dictionary_file;
  // The VESKOR.BAK that was there before, locked for the rest of the run
  // against another run that may be using it.
  File older_backup;
  // The new backup: made under a temporary name, written, flushed and
  // renamed to VESKOR.BAK through this file, which holds its lock for the
  // rest of the run.
  File backup;
  File list;  // KALDER.ADD
  // VESKOR.BAK opened again by its name: the source of the rebuild, and of
  // the putting back of the dictionary after a failed rebuild.
  File source;
  char answer[3] = {'?', ':', '\0'};  // AnswerBuffer: letter, colon
  char backup_name[20] = {};          // drive designator and VESKOR.BAK
  // The new backup's name until it is renamed to VESKOR.BAK; a run that
  // ends before removes it.
  std::string temporary_name;
  bool no_room = false;  // the last failed write found the disk full
  FileIdentity dictionary;       // KALDER.DIC as opened
  FileIdentity list_identity;    // KALDER.ADD as read
  FileIdentity backup_identity;  // the new backup as written
  bool signals_held = false;
  // KALDER.DIC has been emptied and does not yet hold a whole dictionary
  // on the disk.
  bool emptied = false;
};

struct Run {
  Run(Platform& run_platform, Console& run_console)
      : platform(run_platform), console(run_console) {}

  Platform& platform;
  Console& console;
  // Why the run ended, for its cause line: the failure that the ending's
  // step met, as end_run took it (done when there was none).
  Status cause;
  RunOptions options;
  WorkingFiles files;
  uint8_t* block_buffer = nullptr;   // BlockBuffer, 15000 bytes
  uint8_t* output_buffer = nullptr;  // OutputBuffer, 15000 bytes
  // The dictionary's bytes as the backup was made of them, the source of
  // the merge, and the new dictionary that the merge makes of them, in one
  // buffer (place_source).
  SourceBytes source;
  DictionaryImage image;
  BlockIndex index;
  // The line last typed at a question, read for its answer letter alone.
  char typed_line[kTypedLineSize] = {};
  WordBuffers words;
  ListText list;
  RecordTables records;
  MergeState merge;
  // Records that the merge did not apply (the list's own count of lines
  // not used is in list).
  int32_t records_not_applied = 0;
  // The messages of the merge started while the backup is made, made as it
  // reports and held until it is joined.
  HeldRecordMessages held_messages;
  // Last, so that it is done before anything that it works on goes.
  MergeAhead ahead;
};

// The list's record tables as the merge pass reads them.
inline MergeRecords merge_records(const RecordTables& records) {
  return {&records.words[0][0], kWordSlotSize, records.letters, records.keys,
          records.count};
}

// Runs one whole update and returns its exit code: 0 to 9, or 128 and the
// number of a stop signal that arrived while the new backup was made (the
// run then ends with the older backup and KALDER.DIC as they were) or
// while KALDER.DIC was being rebuilt (the run then ends once the new
// dictionary is whole). Nothing is left
// open or allocated afterwards.
int run_update(Platform& platform, Console& console,
               const RunOptions& options = RunOptions{});

// The exit code of a list stage's ending: 7 for the read, 8 for the walk,
// 0 for kRecords.
int list_exit_code(ListOutcome outcome);

// The list stages on the run's state.
ListContext list_context(Run& run);

// The merge on the run's state, from the run's source bytes into its
// image, its records told to reporter.
MergeContext merge_context(Run& run, RecordReporter& reporter);

// Points the source into the image's memory, behind the room that the
// run's records may need (source_gap), before the source is read: the
// merge then touches one buffer's pages, not two.
void place_source(Run& run);

// Called once the new backup holds the dictionary's bytes and the disk has
// been set writing them, before the backup is flushed: the dictionary is read into memory through the run's own
// handle, which the backup was just copied from, and the merge started
// on a thread of its own, or made at once where it is too small to be
// worth one (MergeAhead). A read that fails starts nothing: the rebuild
// then reads the backup itself, as before.
void merge_while_backup_flushes(Run& run);

}  // namespace dorvant

#endif  // DORVANT_RUN_RUN_H_
