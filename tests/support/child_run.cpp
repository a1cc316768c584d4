/*
 * Forks a child that carries out one update, and reports how it ended and what it wrote. The child
 * never leaves the ChildRun constructor: it runs the update there and exits, so only the parent
 * gets an object back. wait() reaps the child before it reads the output file, so the text is
 * complete. A PausePoint has to be made before the fork, since both processes must inherit its
 * pipes.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/posix_platform.h"
#include "platform/stdio_console.h"
#include "run/run.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// Typed lines from a script; every message written at once to a file.
class FileConsole : public ScriptConsole {
 public:
  FileConsole(int fd, std::string typed)
      : ScriptConsole(std::move(typed)), fd_(fd) {}

  void write(const char* text, size_t length) override {
    // One call may take only part of the text, so the loop goes on from where it stopped and
    // repeats a call that a signal interrupted.
    while (length > 0) {
      ssize_t put = ::write(fd_, text, length);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      text += put;
      length -= static_cast<size_t>(put);
    }
  }

 private:
  int fd_;
};

}  // namespace

ChildRun::ChildRun(const ChildRunRequest& request)
    : ChildRun(request, nullptr) {}

ChildRun::ChildRun(const ChildRunRequest& request, const RunOptions& options)
    : ChildRun(request, &options) {}

ChildRun::ChildRun(const ChildRunRequest& request,
                   const RunOptions* program_console)
    : out_path_(out_dir_.file("out")) {
  // The file must exist before the fork, because the child opens it without O_CREAT.
  write_file(out_path_, "");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ != 0) return;
  // The child: the run, then out at once, so that none of the test's own
  // state runs down here. A signal that dumps core (SIGQUIT) leaves no core
  // file behind.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  int out = ::open(out_path_.c_str(), O_WRONLY | O_CLOEXEC);
  // Code 126 marks a child whose setup failed before the update began.
  if (out < 0) ::_exit(126);
  PosixPlatform posix(request.drives, request.dir);
  FaultPlatform platform(posix);
  if (request.before_operation) platform.on_operation(request.before_operation);
  if (program_console != nullptr) {
    if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
    const int none = ::open("/dev/null", O_RDONLY);
    if (none < 0 || ::dup2(none, STDIN_FILENO) < 0) ::_exit(126);
    StdioConsole console;
    ::_exit(run_update(platform, console, *program_console));
  }
  FileConsole console(out, request.typed);
  ::_exit(run_update(platform, console));
}

ChildRun::~ChildRun() {
  // After wait() the process id may belong to another process, so it is signalled only while the
  // child is still unreaped.
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

ChildRunEnd ChildRun::wait() {
  ChildRunEnd end;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // Only one of the two fields is set; the other keeps its default, -1 or 0.
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  end.out = read_file(out_path_);
  return end;
}

PausePoint::PausePoint() {
  if (::pipe(reached_) != 0 || ::pipe(go_) != 0) {
    throw std::runtime_error("pipe failed");
  }
}

PausePoint::~PausePoint() {
  for (int fd : {reached_[0], reached_[1], go_[0], go_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void PausePoint::pause_here() {
  char byte = 'p';
  (void)!::write(reached_[1], &byte, 1);
  while (::read(go_[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

bool PausePoint::wait_until_paused() {
  // Only the child may hold the writing end, so that its end reads as such.
  if (reached_[1] >= 0) {
    ::close(reached_[1]);
    reached_[1] = -1;
  }
  char byte;
  ssize_t got;
  do {
    got = ::read(reached_[0], &byte, 1);
  } while (got < 0 && errno == EINTR);
  // A read of 0 bytes means that the child ended and closed its writing end without pausing.
  return got == 1;
}

void PausePoint::resume() {
  // The byte stays in the pipe until it is read, so a resume() that comes before the child's read
  // is not lost.
  char byte = 'g';
  (void)!::write(go_[1], &byte, 1);
}

}  // namespace dorvant::testing
