// Runs a program in a directory with given standard input and settings,
// and gives back what it wrote and its exit code.
#ifndef DORVANT_TESTS_SUPPORT_PROCESS_RUNNER_H_
#define DORVANT_TESTS_SUPPORT_PROCESS_RUNNER_H_

#include <string>
#include <utility>
#include <vector>

namespace dorvant::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  int signal = 0;
  bool timed_out = false;  // killed for running past its time
  int pid = 0;             // the process number it ran under
  std::string out;
  std::string err;
};

struct ProcessRequest {
  std::string program;
  std::vector<std::string> args;
  std::string dir;
  std::string input;
  bool close_input = false;  // start with standard input closed
  std::vector<std::pair<std::string, std::string>> env;  // added settings
  int timeout_seconds = 0;  // killed after this long; 0 for no limit
};

ProcessResult run_process(const ProcessRequest& request);

// dorvant in dir, typed on standard input, with settings and arguments
// added; killed after 10 seconds, since a run never waits on a file.
ProcessResult run_dorvant(const std::string& dir, const std::string& typed,
                          std::vector<std::pair<std::string, std::string>> env = {},
                          std::vector<std::string> args = {});

// kalder in dir with arguments, input on standard input; killed after a
// minute, since a waiting reader's wait ends with the test's.
ProcessResult run_kalder(const std::string& dir, std::vector<std::string> args,
                         const std::string& input = "");

// The programs under test, as built.
std::string dorvant_binary();
std::string kalder_binary();

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_PROCESS_RUNNER_H_
