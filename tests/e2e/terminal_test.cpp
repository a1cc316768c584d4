// On a terminal the run starts on the bottom line, and kalder shows how far
// a long spelling check has come; redirected, they write nothing but their
// own texts (the other end-to-end tests compare those).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/process_runner.h"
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

TEST(Terminal, CursorGoesToTheBottomLineBeforeTheTitle) {
  TempDir dir;  // no files: the run ends at once with code 1
  int master = -1;
  struct winsize size = {};
  size.ws_row = 40;
  size.ws_col = 100;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    std::string program = dorvant_binary();
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const std::string out = read_until_exit(master, pid, &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The bottom line of a 40-line terminal, first column; then the title.
  EXPECT_EQ(out.rfind("\x1b[40;1HDORVANT", 0), 0u) << out;
}

TEST(Terminal, LongSpellingShowsProgressOnStandardError) {
  TempDir dir;
  dir.write("words.txt", "the\nfox\n");
  std::string text;
  while (text.size() < 3 * 1024 * 1024) text += "the fox teh fox\n";
  dir.write("text.txt", text);
  ProcessSpec build;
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
