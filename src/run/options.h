// The command line of dorvant: options that answer the run's questions for
// a script, and the help, version and usage texts.
//
//   dorvant [--drive X] [--erase | --keep] [--dry-run]
//   dorvant --restore [--drive X]
//   dorvant --help | --version
//
// An option that is not known and a word that is not an option (the list
// is always KALDER.ADD) are usage errors (exit 64). Without options a run
// is the interactive one.
#ifndef DORVANT_RUN_OPTIONS_H_
#define DORVANT_RUN_OPTIONS_H_

#include <string>

namespace dorvant {

// Exit code of a command line that cannot be used: outside the run's own
// codes 0 to 9 (the value of EX_USAGE).
constexpr int kUsageExit = 64;

struct RunOptions {
  char drive = 0;        // 'A' to 'Z': the drive question's answer; 0: ask
  char erase = 0;        // 'Y' or 'N': the erase question's answer; 0: ask
  bool dry_run = false;  // show what each request would do; change nothing
  bool restore = false;  // put the backup back into KALDER.DIC
};

enum class Command { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  Command command = Command::kRun;
  RunOptions options;
  std::string problem;  // for kUsageError: what is wrong
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The text of --help.
extern const char kUsageText[];
// The last line of a usage error, after the problem.
extern const char kUsageHint[];
// The text of --version.
std::string version_text();

}  // namespace dorvant

#endif  // DORVANT_RUN_OPTIONS_H_
