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

#include "platform/file.h"
#include "platform/posix_platform.h"
#include "support/child_run.h"
#include "support/fault_sweep_oracle.h"
#include "support/fault_sweep_setup.h"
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

// A real update in a child process, stopped before each of its operations
// in turn while `kalder build -f` replaces its dictionary: never do both
// report success with the work of one lost. The build is refused while
// the update holds its lock; otherwise the update starts from the built
// dictionary, finds its own replaced and changes nothing, or has ended.
TEST(KalderSharing, BuildAndAnUpdateNeverBothSucceedWithOnesWorkLost) {
  constexpr char kKeepList[] = "c\nn\n";
  const SweepInput& input = sweep_input(SweepKind::kSpread);
  const std::string built_dictionary = built("ant\nbox\nzebra\n");
  TempDir clean_dir;
  const SweepOutcome clean =
      run_sweep_case(clean_dir, input, 0, Fault::kNone, kKeepList);
  ASSERT_EQ(clean.code, 0) << clean.output;
  TempDir built_dir;
  SweepInput on_built;
  on_built.dictionary = built_dictionary;
  on_built.list = input.list;
  const SweepOutcome after_build =
      run_sweep_case(built_dir, on_built, 0, Fault::kNone, kKeepList);
  ASSERT_EQ(after_build.code, 0) << after_build.output;
  const int operations = static_cast<int>(clean.log.size());
  int refused = 0;
  int update_first = 0;
  int build_first = 0;
  int update_stopped = 0;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("the update stands before operation " + std::to_string(k) +
                 ": " + op_name(clean.log[k - 1].op) + " " +
                 clean.log[k - 1].name);
    TempDir dir;
    dir.write("KALDER.DIC", input.dictionary);
    dir.write("KALDER.ADD", input.list);
    dir.write("words.txt", "ant\nbox\nzebra\n");
    PausePoint pause;
    ChildRunRequest request{dir.path(), {}, kKeepList, nullptr};
    request.before_operation = [&pause, k](int operation, Op) {
      if (operation == k) pause.pause_here();
    };
    ChildRun update(request);
    ASSERT_TRUE(pause.wait_until_paused());
    const ProcessResult build =
        kalder(dir, {"build", "-f", "-o", "KALDER.DIC", "words.txt"});
    pause.resume();
    const ChildRunEnd end = update.wait();
    const std::string left = dir.read("KALDER.DIC");
    const bool built_ok = build.exit_code == 0;
    const bool updated = end.code == 0;
    if (!built_ok) {
      EXPECT_EQ(build.exit_code, 2) << build.err;
      EXPECT_NE(build.err.find("Another run of DORVANT is using KALDER.DIC"),
                std::string::npos)
          << build.err;
      EXPECT_TRUE(updated) << end.out;
      EXPECT_TRUE(left == clean.dictionary) << "the update's work is lost";
      ++refused;
    } else if (updated) {
      // Both succeeded: the update ran on the built dictionary, or had
      // ended before the build replaced its result.
      EXPECT_TRUE(left == after_build.dictionary || left == built_dictionary)
          << "the build's work is lost";
      if (left == after_build.dictionary) ++build_first;
      if (left == built_dictionary) ++update_first;
    } else {
      EXPECT_TRUE(left == built_dictionary) << end.out;
      ++update_stopped;
    }
    EXPECT_EQ(dictionary_problems(left), std::vector<std::string>{});
  }
  std::cout << operations << " pauses: the build refused " << refused
            << " times, ran before the update " << build_first
            << " times, after it " << update_first << " times; the update "
            << "stopped unchanged " << update_stopped << " times\n";
  EXPECT_GT(refused, 0);
  EXPECT_GT(build_first, 0);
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
    File dictionary;
    ASSERT_TRUE(
        update.open_write_keep("KALDER.DIC", 0644, &found, &dictionary).ok());
    ASSERT_TRUE(dictionary.is_open());
    ASSERT_TRUE(dictionary.lock_window(WindowLock::kExclusive, false).ok());
    // Emptied and half written, as an update leaves it midway.
    const std::string half = new_dictionary.substr(0, new_dictionary.size() / 2);
    ASSERT_TRUE(dictionary.truncate().ok());
    ASSERT_TRUE(dictionary
                    .write(reinterpret_cast<const uint8_t*>(half.data()),
                           static_cast<uint16_t>(half.size()))
                    .ok());
    ASSERT_TRUE(dictionary.flush().ok());

    ReaderOnTerminal reader(dir, c.args,
                            c.args[0] == "-a" ? "pipe.txt" : "/dev/null");
    ASSERT_TRUE(reader.wait_for("kalder: waiting for an update of KALDER.DIC "
                                "to finish\r\n"));
    const std::string rest = new_dictionary.substr(half.size());
    ASSERT_TRUE(dictionary
                    .write(reinterpret_cast<const uint8_t*>(rest.data()),
                           static_cast<uint16_t>(rest.size()))
                    .ok());
    ASSERT_TRUE(dictionary.flush().ok());
    ASSERT_TRUE(dictionary.unlock_window().ok());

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
    EXPECT_TRUE(dictionary.close().ok());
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

// Every command whose results cannot be written ends with the cause on
// standard error and exit 2, never with the answer's own code: short
// results, and results far past stdio's buffer, whose failed writes come
// before the last flush.
TEST(KalderSharing, OutputThatCannotBeWrittenFails) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 20000; ++i) {
    many += std::string(1, static_cast<char>('a' + i % 26)) +
            static_cast<char>('a' + i / 26 % 26) +
            static_cast<char>('a' + i / 676 % 26) + "x\n";
  }
  dir.write("many.txt", many);
  dir.write("words.txt", "ant\nbox\n");
  ASSERT_EQ(kalder(dir, {"build", "-o", "MANY.DIC", "many.txt"}).exit_code, 0);
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);
  dir.write("BAD.DIC", "not a dictionary at all");
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"-d", "MANY.DIC", "list"},
      {"lookup", "ant", "cat"},
      {"spell", "many.txt"},
      {"stats"},
      {"diff", "KALDER.DIC", "MANY.DIC"},
      {"-d", "BAD.DIC", "check"},
      {"--help"},
      {"--version"},
  };
  for (const std::vector<std::string>& args : commands) {
    std::string line = "exec '" + kalder_binary() + "'";
    for (const std::string& arg : args) line += " '" + arg + "'";
    SCOPED_TRACE(line);
    ProcessRequest request;
    request.program = "/bin/sh";
    request.args = {"-c", line + " > /dev/full"};
    request.dir = dir.path();
    request.timeout_seconds = 60;
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.exit_code, 2);
    const std::string cause =
        "kalder: standard output cannot be written: No space left on device\n";
    ASSERT_GE(result.err.size(), cause.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - cause.size()), cause);
  }
}

}  // namespace
}  // namespace dorvant::testing
