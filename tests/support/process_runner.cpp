/*
 * Runs a program in a child process over three pipes and gathers what it writes and how it ends.
 * run_dorvant() and run_kalder() only fill in a ProcessRequest; run_process() forks, feeds the
 * input and drains both outputs in one poll loop, and then collects the child's status. The loop
 * goes on until both outputs are closed, the time runs out or poll fails.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace dorvant::testing {

ProcessResult run_dorvant(const std::string& dir, const std::string& typed,
                          std::vector<std::pair<std::string, std::string>> env,
                          std::vector<std::string> args) {
  ProcessRequest request;
  request.program = dorvant_binary();
  request.args = std::move(args);
  request.dir = dir;
  request.input = typed;
  request.env = std::move(env);
  request.timeout_seconds = 10;
  return run_process(request);
}

ProcessResult run_kalder(const std::string& dir, std::vector<std::string> args,
                         const std::string& input) {
  ProcessRequest request;
  request.program = kalder_binary();
  request.args = std::move(args);
  request.dir = dir;
  request.input = input;
  request.timeout_seconds = 60;
  return run_process(request);
}

std::string dorvant_binary() { return DORVANT_BINARY; }
std::string kalder_binary() { return KALDER_BINARY; }

ProcessResult run_process(const ProcessRequest& request) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the started program; the copies that dup2 puts on 0, 1
  // and 2 do not carry the flag and stay open. A writing end of the input left open in the child
  // would keep its standard input from ever ending.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (request.close_input) {
      ::close(0);
    } else {
      ::dup2(in_pipe[0], 0);
    }
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Status 127 is all the parent learns of a failed chdir or execv. _exit leaves alone the
    // buffers and exit handlers inherited from the test process.
    if (!request.dir.empty() && ::chdir(request.dir.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : request.env) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const std::string& arg : request.args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(request.program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // The parent has closed its copies of the child's ends by now: while it held a writing end, the
  // outputs would never reach their end.
  ProcessResult result;
  result.pid = static_cast<int>(pid);
  size_t fed = 0;
  int in_fd = in_pipe[1];
  if (request.input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  bool out_open = true, err_open = true;
  char chunk[65536];
  timespec started;
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  while (out_open || err_open) {
    int wait_ms = -1;
    if (request.timeout_seconds > 0) {
      timespec now;
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const long spent = (now.tv_sec - started.tv_sec) * 1000 +
                         (now.tv_nsec - started.tv_nsec) / 1000000;
      // Worked out anew on each pass, so that arriving output or an interrupted poll does not
      // extend the limit: after 3000 ms of 10 seconds, 7000 remain.
      wait_ms = static_cast<int>(request.timeout_seconds * 1000L - spent);
      if (wait_ms <= 0) {
        result.timed_out = true;
        ::kill(pid, SIGKILL);
        break;
      }
    }
    pollfd fds[3];
    int count = 0;
    if (out_open) fds[count++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[count++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(count), wait_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      // A hang-up or an error sets revents too, so the read below also runs for a closed stream
      // and ends it by returning 0 or less.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t put = ::write(in_fd, request.input.data() + fed,
                              request.input.size() - fed);
        if (put > 0) fed += static_cast<size_t>(put);
        // The input is closed when all is sent, so that the program sees its end, or when write
        // fails, as it does with EPIPE once the reader is gone. SIGPIPE is ignored above so that
        // this does not kill the test process.
        if (put <= 0 || fed == request.input.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      bool is_out = fds[i].fd == out_pipe[0];
      if (got <= 0) {
        (is_out ? out_open : err_open) = false;
      } else {
        (is_out ? result.out : result.err).append(chunk,
                                                  static_cast<size_t>(got));
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace dorvant::testing
