// Arbitrary bytes as KALDER.ADD, read and ordered as a run does it: the
// run either ends with code 7 or 8, or leaves 1 to 500 records in strictly
// ascending order, each a function letter and a stored word with its key,
// no more than the list's lines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"
#include "fuzz_check.h"
#include "list/list_ordering.h"
#include "list/update_list_reader.h"
#include "platform/text_mode.h"
#include "run/run.h"
#include "run/working_files.h"
#include "support/memory_platform.h"
#include "support/script_console.h"

using namespace dorvant;

namespace {

bool stored_word(const char* word) {
  const size_t length = std::strlen(word);
  if (length < 1 || length > kMaxListWord) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = word[i];
    if (!((c >= 'a' && c <= 'z') || (c == '\'' && i >= 3))) return false;
  }
  return std::strncmp(word, "zzz", 3) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::MemoryPlatform platform;
  platform.files()["KALDER.ADD"].assign(reinterpret_cast<const char*>(data), size);
  testing::ScriptConsole console;
  auto run = std::make_unique<Run>(platform, console);
  run->block_buffer = platform.allocate(kBufferSize);
  int code = 0;
  const StepOutcome opened = open_update_list(*run);
  if (opened.goes_on()) {
    ListContext list = list_context(*run);
    ListOutcome outcome = read_update_list(list);
    if (outcome == ListOutcome::kRecords) outcome = order_records(list);
    code = list_exit_code(outcome);
  } else {
    code = end_run(*run, opened);
  }
  platform.release(run->block_buffer);

  FUZZ_CHECK(code == 0 || code == 7 || code == 8, "code %d", code);
  if (code != 0) return 0;
  // Each record comes from its own line. A line ends in a line feed, or,
  // the last one, where the list ends (a Ctrl-Z within the read or the one
  // byte after it, or the end of the file), never where the read was cut.
  const size_t read = size < kTransferSize ? size : kTransferSize;
  const uint8_t* stop = std::find(data, data + read, kCtrlZ);
  const bool ended = stop != data + read || size <= kTransferSize ||
                     data[kTransferSize] == kCtrlZ;
  const size_t lines = static_cast<size_t>(std::count(
                           data, stop, static_cast<uint8_t>('\n'))) +
                       (ended ? 1 : 0);
  const RecordTables& records = run->records;
  FUZZ_CHECK(records.count >= 1 && records.count <= kMaxRecords &&
                 static_cast<size_t>(records.count) <= lines,
             "%d records from %zu lines", records.count, lines);
  for (int i = 0; i < records.count; ++i) {
    const char* word = records.words[i];
    FUZZ_CHECK(records.letters[i] == 'A' || records.letters[i] == 'D',
               "letter %d", records.letters[i]);
    FUZZ_CHECK(stored_word(word), "record %d: '%s'", i, word);
    FUZZ_CHECK(records.keys[i] == static_cast<int16_t>(word_key(word)),
               "record %d: key %d of '%s'", i, records.keys[i], word);
    FUZZ_CHECK(i == 0 || std::strcmp(records.words[i - 1], word) < 0,
               "record %d: '%s' after '%s'", i, word, records.words[i - 1]);
  }
  const std::string count = "\nTotal word count is: " + std::to_string(records.count);
  FUZZ_CHECK(console.output().find(count) != std::string::npos, "%s",
             console.output().c_str());
  return 0;
}
