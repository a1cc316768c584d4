// On a terminal the run starts on the bottom line; redirected, it writes
// nothing but its own texts (the other end-to-end tests compare those).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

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
  std::string out;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    out.append(chunk, static_cast<size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The bottom line of a 40-line terminal, first column; then the title.
  EXPECT_EQ(out.rfind("\x1b[40;1HDORVANT", 0), 0u) << out;
}

}  // namespace
}  // namespace dorvant::testing
