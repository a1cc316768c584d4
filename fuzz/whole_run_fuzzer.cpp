// A whole update on an arbitrary pair of files in memory: the first two
// bytes give the length of KALDER.ADD, which follows; the rest is
// KALDER.DIC. Whatever they hold, the run must end with a code of its own,
// leave no file open, report success only with a new dictionary that
// passes the kalder check and holds exactly the reported changes (when the
// old one passed it; a new header that describes the file in any case),
// and leave a whole backup whenever KALDER.DIC is no
// longer the old dictionary. A dry run on the same files first must change
// none of them, end as the run does before its backup, and, when the run
// completes, tell each record with the run's own line.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dictionary/header_io.h"
#include "fuzz_check.h"
#include "platform/file.h"
#include "run/run.h"
#include "support/fault_sweep_oracle.h"
#include "support/memory_platform.h"
#include "support/run_texts.h"
#include "support/script_console.h"

using namespace dorvant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t list_length = static_cast<size_t>(data[0] | data[1] << 8);
  if (list_length > size - 2) list_length = size - 2;
  const std::string list(reinterpret_cast<const char*>(data) + 2, list_length);
  const std::string old(reinterpret_cast<const char*>(data) + 2 + list_length,
                        size - 2 - list_length);

  testing::MemoryPlatform platform;
  platform.files()["KALDER.ADD"] = list;
  platform.files()["KALDER.DIC"] = old;
  const std::map<std::string, std::string> before = platform.files();
  testing::ScriptConsole dry_console;
  RunOptions dry;
  dry.dry_run = true;
  const int dry_code = run_update(platform, dry_console, dry);
  FUZZ_CHECK(platform.files() == before, "the dry run changed a file");
  FUZZ_CHECK(platform.open_handles() == 0, "the dry run left %d files open",
             platform.open_handles());
  FUZZ_CHECK(dry_console.reads() == 0, "the dry run read standard input");

  testing::ScriptConsole console("c\ny\n");
  const int code = run_update(platform, console);
  const std::string& output = console.output();
  const std::string now = platform.contents("KALDER.DIC");
  const bool reported =
      output.find("\n\nKALDER dictionary successfully updated.") != std::string::npos;

  FUZZ_CHECK(code >= 0 && code <= 9, "code %d", code);
  FUZZ_CHECK(platform.open_handles() == 0, "%d files left open", platform.open_handles());
  FUZZ_CHECK(reported == (code == 0), "code %d, success %d", code, reported);
  FUZZ_CHECK(platform.exists("KALDER.ADD") || code == 0, "list erased, code %d", code);
  if (now != old) {
    FUZZ_CHECK(platform.contents("VESKOR.BAK") == old, "backup is not the old dictionary");
    FUZZ_CHECK(code == 0 || output.find("\nCopy your backup file, C:VESKOR.BAK, back "
                                        "to KALDER.DIC") != std::string::npos,
               "code %d without the restore advice", code);
  }
  if (code == 1 || code == 3 || code == 7 || code == 8) {
    FUZZ_CHECK(dry_code == code, "dry run %d, run %d", dry_code, code);
  }
  if (code != 0) return 0;
  FUZZ_CHECK(dry_code == 0, "dry run %d, run 0", dry_code);
  FUZZ_CHECK(testing::dry_run_messages(dry_console.output()) ==
                 testing::merge_messages(output),
             "the dry run's lines are not the run's");

  // Whatever the old blocks held, the new header must describe the new file.
  testing::MemoryPlatform check;
  check.files()["KALDER.DIC"] = now;
  File written;
  FUZZ_CHECK(check.open_read("KALDER.DIC", ReadMode::kBinary, &written).ok(),
             "the new dictionary does not open");
  LayoutProblem layout;
  FUZZ_CHECK(check_dictionary_header(written, &layout),
             "new header: %s", layout.text);

  if (testing::dictionary_problems(old).empty()) {
    const std::vector<std::string> problems = testing::dictionary_problems(now);
    FUZZ_CHECK(problems.empty(), "new dictionary: %s", problems[0].c_str());
    const std::string disagreement = testing::changes_disagreement(
        testing::dictionary_words(old), testing::dictionary_words(now), output);
    FUZZ_CHECK(disagreement.empty(), "%s", disagreement.c_str());
  }
  return 0;
}
