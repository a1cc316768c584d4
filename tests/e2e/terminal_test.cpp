// On a terminal the run starts on the bottom line and ends its output with
// a line feed; redirected, it writes nothing but its own texts (the other
// end-to-end tests compare those, byte for byte).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/dictionary_image.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

struct TerminalRun {
  int code = -1;
  std::string out;  // as the terminal shows it: typed lines echoed, CR LF
};

// Runs dorvant on a 40-line terminal in dir, typing typed.
TerminalRun run_on_terminal(const TempDir& dir, const std::string& typed,
                            std::vector<std::string> args = {}) {
  int master = -1;
  struct winsize size = {};
  size.ws_row = 40;
  size.ws_col = 100;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    std::string program = dorvant_binary();
    std::vector<char*> argv{program.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (!typed.empty() &&
      ::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    ADD_FAILURE() << "typing failed";
  }
  TerminalRun run;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    run.out.append(chunk, static_cast<size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Terminal, CursorGoesToTheBottomLineBeforeTheTitle) {
  TempDir dir;  // no files: the run ends at once with code 1
  TerminalRun run = run_on_terminal(dir, "");
  EXPECT_EQ(run.code, 1);
  // The bottom line of a 40-line terminal, first column; then the title.
  EXPECT_EQ(run.out.rfind("\x1b[40;1HDORVANT", 0), 0u) << run.out;
}

// The prompt that follows the run starts on a line of its own, even after
// answers typed ahead, which the terminal echoed at once.
TEST(Terminal, OutputEndsWithALineFeed) {
  TempDir missing;
  TerminalRun run = run_on_terminal(missing, "");
  // The cause line follows the run's last message, on a line of its own.
  EXPECT_TRUE(ends_with(run.out,
                        "       KALDER.ADD\r\n"
                        "dorvant: cannot open 'KALDER.DIC': No such file or "
                        "directory\r\n"))
      << run.out;

  TempDir dir;
  dir.write("KALDER.DIC", make_dictionary({{729, from_hex("00 61 6E 74")}}));
  dir.write("KALDER.ADD", "A ant\n");
  run = run_on_terminal(dir, "c\nn\n");
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(ends_with(run.out, "(Y/N)  \r\n")) << run.out;

  dir.write("KALDER.ADD", "A ant\n");
  run = run_on_terminal(dir, "", {"--drive", "c", "--keep"});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(ends_with(run.out, "Your backup dictionary is: C:VESKOR.BAK\r\n"))
      << run.out;
}

}  // namespace
}  // namespace dorvant::testing
