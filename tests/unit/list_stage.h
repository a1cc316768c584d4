// Runs the update list stage of a run in process: KALDER.ADD with the given
// bytes in a fresh directory, read, then walked or ordered, and what came of
// it (the exit code, 0 when the stage did not end the run).
#ifndef DORVANT_TESTS_UNIT_LIST_STAGE_H_
#define DORVANT_TESTS_UNIT_LIST_STAGE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/limits.h"
#include "list/list_ordering.h"
#include "list/update_list_reader.h"
#include "platform/posix_platform.h"
#include "run/run.h"
#include "run/working_files.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {

enum class ListStep { kWalk, kOrder };

struct ListStageResult {
  int code = 0;
  std::string output;
  std::vector<std::pair<char, std::string>> records;  // letter, word
  std::vector<int16_t> keys;
  int32_t not_applied = 0;  // lines with a request that will not be applied
  int16_t read_up_to = 0;   // lines read when the read stopped inside the list
};

inline ListStageResult run_list_stage(const std::string& list_bytes,
                                      ListStep step = ListStep::kOrder) {
  TempDir dir;
  dir.write("KALDER.ADD", list_bytes);
  PosixPlatform platform(DriveMap{}, dir.path());
  ScriptConsole console;
  auto run = std::make_unique<dorvant::Run>(platform, console);
  run->block_buffer = platform.platform().memory.allocate(kBufferSize);
  ListStageResult result;
  LineRecord checked[kMaxRecords] = {};
  const StepOutcome opened = open_update_list(*run);
  if (opened.goes_on()) {
    ListContext list = list_context(*run);
    ListOutcome outcome = read_update_list(list);
    if (outcome == ListOutcome::kRecords) {
      outcome = step == ListStep::kWalk ? walk_lines(list, checked) : order_records(list);
    }
    result.code = list_exit_code(outcome);
  } else {
    result.code = end_run(*run, opened);
  }
  run->files.list.close();
  result.output = console.output();
  result.not_applied = run->list.not_used;
  result.read_up_to = run->list.read_up_to;
  if (result.code == 0 && step == ListStep::kWalk) {
    // The walk leaves each record's letter and word in the list text.
    for (int i = 0; i < run->records.count; ++i) {
      const uint8_t* word = run->block_buffer + word_offset(checked[i]);
      result.records.emplace_back(static_cast<char>(word[-1]),
                                  reinterpret_cast<const char*>(word));
    }
  } else if (result.code == 0) {
    for (int i = 0; i < run->records.count; ++i) {
      result.records.emplace_back(run->records.letters[i], run->records.words[i]);
      result.keys.push_back(run->records.keys[i]);
    }
  }
  platform.platform().memory.release(run->block_buffer);
  return result;
}

inline const std::string kReadingMessage =
    "\nReading the list of words in KALDER.ADD ....";

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_UNIT_LIST_STAGE_H_
