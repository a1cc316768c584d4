// kalder among other programs at work on its files: an update that holds
// the dictionary's lock or rewrites it, targets that are no regular files,
// and a standard output that cannot be written. The other program is this
// test process, holding the locks that an update holds, or a real update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "support/planted_links.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

ProcessResult kalder(const TempDir& dir, std::vector<std::string> args,
                     const std::string& input = "") {
  return run_kalder(dir.path(), std::move(args), input);
}

// A dictionary of words built by kalder itself.
std::string built(const std::string& words) {
  TempDir dir;
  dir.write("words.txt", words);
  const ProcessResult build = kalder(dir, {"build", "words.txt"});
  EXPECT_EQ(build.exit_code, 0) << build.err;
  return dir.read("KALDER.DIC");
}

// What stands under a name: its type and, for a device, its number.
std::string node_of(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return "nothing";
  return std::to_string(status.st_mode & S_IFMT) + ":" +
         std::to_string(status.st_rdev);
}

// A target that is no regular file is refused with and without -f, before
// a list is read, and stays what it was; so does one that a link reaches.
TEST(KalderSharing, BuildRefusesTargetsThatAreNoRegularFiles) {
  TempDir dir;
  dir.write("words.txt", "ant\nbox\n");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("fifo", dir.file("to-fifo").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.file("socket");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  std::vector<std::string> targets = {"fifo", "dir", "to-fifo", "socket"};
  // Root may make a device: the numbers of /dev/null, here in the test's
  // own directory, which a build must not replace as it must not replace
  // /dev/null itself.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)),
              0);
    targets.push_back("null");
  }
  const std::string other = "a FIFO, a device or a socket";
  for (const std::string& target : targets) {
    const std::string before = node_of(dir.file(target));
    for (bool force : {false, true}) {
      SCOPED_TRACE(target + (force ? " with -f" : " without -f"));
      std::vector<std::string> args = {"build", "-o", target};
      if (force) args.push_back("-f");
      args.push_back("words.txt");
      args.push_back("missing.txt");  // never read
      const ProcessResult build = kalder(dir, args);
      EXPECT_EQ(build.exit_code, 2);
      EXPECT_EQ(build.err, "kalder: " + target + " is " +
                               (target == "dir" ? "a directory" : other) +
                               ", not a regular file; build replaces only a "
                               "regular file\n");
      EXPECT_EQ(node_of(dir.file(target)), before);
    }
  }
  ::close(sock);
  std::vector<std::string> expected = {"dir",  "fifo",     "socket",
                                       "to-fifo", "words.txt"};
  if (root) expected.push_back("null");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected) << "a temporary file is left";
  if (!root) std::cout << "not root: no device node made\n";
}

// While an update holds the dictionary's lock (here this process stands
// for it), build -f replaces nothing, directly or through a link; once
// the lock is given up it replaces the file.
TEST(KalderSharing, BuildRefusesADictionaryThatAnUpdateHolds) {
  const std::string fresh = built("ant\nbox\n");
  struct Case {
    const char* target;  // what build is told
    const char* locked;  // the file the update holds
  } const cases[] = {
      {"KALDER.DIC", "KALDER.DIC"},
      {"link.dic", "store/real.dic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir dir;
    dir.write("words.txt", "ant\nbox\n");
    dir.write("KALDER.DIC", "old dictionary");
    dir.make_subdir("store");
    dir.write("store/real.dic", "old dictionary");
    ASSERT_EQ(::symlink("store/real.dic", dir.file("link.dic").c_str()), 0);
    const int update = ::open(dir.file(c.locked).c_str(), O_RDONLY);
    ASSERT_GE(update, 0);
    ASSERT_EQ(::flock(update, LOCK_EX | LOCK_NB), 0);
    const ProcessResult refused =
        kalder(dir, {"build", "-f", "-o", c.target, "words.txt"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, std::string("kalder: Another run of DORVANT is using ") +
                               c.target +
                               ". Nothing has been replaced: try again when "
                               "it has ended.\n");
    EXPECT_EQ(dir.read(c.locked), "old dictionary");
    ::close(update);
    const ProcessResult replaced =
        kalder(dir, {"build", "-f", "-o", c.target, "words.txt"});
    EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_EQ(dir.read(c.locked), fresh);
  }
}

// kalder with standard error on a pseudo-terminal and standard output to
// a pipe, read as it goes.
class ReaderOnTerminal {
 public:
  // Standard input is the file input in dir, or nothing.
  ReaderOnTerminal(const TempDir& dir, std::vector<std::string> args,
                   const std::string& input = "/dev/null") {
    int slave = -1;
    int out[2];
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0 ||
        ::pipe(out) != 0) {
      return;
    }
    const std::string program = kalder_binary();
    const std::string input_path =
        input[0] == '/' ? input : dir.file(input);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open(input_path.c_str(), O_RDONLY);
      if (::chdir(dir.path().c_str()) != 0 || in < 0) ::_exit(127);
      ::dup2(in, 0);
      ::dup2(out[1], 1);
      ::dup2(slave, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);
    out_ = out[0];
  }
  ~ReaderOnTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (out_ >= 0) ::close(out_);
  }

  // Reads the terminal until it has shown text (true) or the program
  // ended or a minute went by (false).
  bool wait_for(const std::string& text) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd poll_fd{master_, POLLIN, 0};
      if (::poll(&poll_fd, 1, 1000) <= 0) continue;
      char chunk[512];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) return false;
      shown_.append(chunk, static_cast<size_t>(got));
    }
    return true;
  }

  // Waits for the end: the exit code, standard output in *out and the
  // terminal's text in *shown.
  int finish(std::string* out, std::string* shown) {
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) break;
      out->append(chunk, static_cast<size_t>(got));
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    for (;;) {  // what is left on the terminal
      pollfd poll_fd{master_, POLLIN, 0};
      if (::poll(&poll_fd, 1, 0) <= 0) break;
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      shown_.append(chunk, static_cast<size_t>(got));
    }
    *shown = shown_;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  int out_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string shown_;
};

// Each reader started while an update rewrites the dictionary (this
// process holds the window lock exclusive, the file half written): it says
// on the terminal that it waits, waits, and then reads the new dictionary
// whole, never the half one.
TEST(KalderSharing, ReadersWaitForTheRewriteAndReadTheNewDictionary) {
  const std::string old_dictionary = built("ant\nbox\n");
  const std::string new_dictionary = built("ant\nbox\ncat\nemu\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;  // for stats and -a, a part of it
  } const cases[] = {
      {{"list"}, 0, "ant\nbox\ncat\nemu\n"},
      {{"check"}, 0, ""},
      {{"lookup", "cat", "gnu"}, 1, "cat\tfound\ngnu\tnot found\n"},
      {{"spell", "text.txt"}, 1, "gnu\n"},
      {{"stats"}, 0, "words 4\n"},
      {{"diff", "OLD.DIC", "KALDER.DIC"}, 1, "+cat\n+emu\n"},
      // The pipe mode: cat found (*), then gnu's near misses.
      {{"-a"}, 0, ")\n*\n\n& gnu "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    dir.write("KALDER.DIC", old_dictionary);
    dir.write("OLD.DIC", old_dictionary);
    dir.write("text.txt", "cat emu gnu ant\n");
    dir.write("pipe.txt", "cat\ngnu\n");
    PosixPlatform update{DriveMap{}, dir.path()};
    FileKind found;
    const Handle handle = update.open_write_keep("KALDER.DIC", 0644, &found);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(update.lock_window(handle, WindowLock::kExclusive, false),
              LockResult::kTaken);
    // Emptied and half written, as an update leaves it midway.
    const std::string half = new_dictionary.substr(0, new_dictionary.size() / 2);
    ASSERT_EQ(update.truncate(handle), 0);
    ASSERT_EQ(update.write(handle, reinterpret_cast<const uint8_t*>(half.data()),
                           static_cast<uint16_t>(half.size())),
              static_cast<int32_t>(half.size()));
    ASSERT_EQ(update.flush_to_disk(handle), 0);

    ReaderOnTerminal reader(dir, c.args,
                            c.args[0] == "-a" ? "pipe.txt" : "/dev/null");
    ASSERT_TRUE(reader.wait_for("kalder: waiting for an update of KALDER.DIC "
                                "to finish\r\n"));
    const std::string rest = new_dictionary.substr(half.size());
    ASSERT_EQ(update.write(handle, reinterpret_cast<const uint8_t*>(rest.data()),
                           static_cast<uint16_t>(rest.size())),
              static_cast<int32_t>(rest.size()));
    ASSERT_EQ(update.flush_to_disk(handle), 0);
    ASSERT_EQ(update.unlock_window(handle), 0);

    std::string out;
    std::string shown;
    EXPECT_EQ(reader.finish(&out, &shown), c.code) << shown;
    if (c.args[0] == "stats" || c.args[0] == "-a") {
      EXPECT_NE(out.find(c.out), std::string::npos) << "[" << out << "]";
    } else {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(shown, "kalder: waiting for an update of KALDER.DIC to finish\r\n")
        << "one line, and no report of an unsound dictionary";
    update.close(handle);
  }
}

// While an update only holds its own lock (it reads and asks its
// questions), a reader reads at once, without a word on the terminal.
TEST(KalderSharing, ReadersReadAtOnceWhileAnUpdateOnlyHoldsItsLock) {
  TempDir dir;
  dir.write("KALDER.DIC", built("ant\nbox\n"));
  const int update = ::open(dir.file("KALDER.DIC").c_str(), O_RDONLY);
  ASSERT_GE(update, 0);
  ASSERT_EQ(::flock(update, LOCK_EX | LOCK_NB), 0);
  ReaderOnTerminal reader(dir, {"list"});
  std::string out;
  std::string shown;
  EXPECT_EQ(reader.finish(&out, &shown), 0);
  EXPECT_EQ(out, "ant\nbox\n");
  EXPECT_EQ(shown, "");
  ::close(update);
}

}  // namespace
}  // namespace dorvant::testing
