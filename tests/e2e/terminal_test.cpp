// On a terminal the run starts on the bottom line and ends its output with
// a line feed, and kalder shows how far a long spelling check has come;
// redirected, they write nothing but their own texts (the other end-to-end
// tests compare those, byte for byte).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/dictionary_image.h"
#include "support/process_runner.h"
#include "support/run_texts.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// What the program on the terminal's other side wrote until it ended.
std::string read_until_exit(int master, pid_t pid, int* status) {
  std::string shown;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    shown.append(chunk, static_cast<size_t>(got));
  }
  ::waitpid(pid, status, 0);
  ::close(master);
  return shown;
}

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
  int status = 0;
  run.out = read_until_exit(master, pid, &status);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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

TEST(Terminal, LongSpellingShowsProgressOnStandardError) {
  TempDir dir;
  dir.write("words.txt", "the\nfox\n");
  std::string text;
  while (text.size() < 3 * 1024 * 1024) text += "the fox teh fox\n";
  dir.write("text.txt", text);
  ProcessRequest build;
  build.program = kalder_binary();
  build.args = {"build", "words.txt"};
  build.dir = dir.path();
  ASSERT_EQ(run_process(build).exit_code, 0);

  // Standard output to a file, standard error to the terminal.
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (std::freopen("out.txt", "w", stdout) == nullptr) ::_exit(127);
    std::string program = kalder_binary();
    ::execl(program.c_str(), program.c_str(), "spell", "text.txt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const std::string shown = read_until_exit(master, pid, &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read("out.txt"), "teh\n");
  EXPECT_NE(shown.find("\rkalder: spell text.txt   0%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rkalder: spell text.txt  50%"), std::string::npos);
  // The line is blanked at the end.
  EXPECT_EQ(shown.back(), '\r');
}

}  // namespace
}  // namespace dorvant::testing
