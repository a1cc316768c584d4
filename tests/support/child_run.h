// A whole update in a child process: fork, then the run in process on real
// files through a FaultPlatform, with a hook before each file operation (to
// raise a signal, say, or to wait there while another run goes on). What
// the run writes goes straight to a file, so that it survives a kill.
#ifndef DORVANT_TESTS_SUPPORT_CHILD_RUN_H_
#define DORVANT_TESTS_SUPPORT_CHILD_RUN_H_

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/drive_map.h"
#include "run/options.h"
#include "support/fault_platform.h"
#include "support/temp_dir.h"

namespace dorvant::testing {

struct ChildRunRequest {
  std::string dir;     // where KALDER.DIC and KALDER.ADD are
  DriveMap drives;     // C without a setting is dir
  std::string typed;   // the answers, lines ended by line feeds
  // Called in the child right before operation k (from 1) runs.
  std::function<void(int k, Op op)> before_operation;
};

struct ChildRunEnd {
  int code = -1;    // the exit code, when the run exited
  int signal = 0;   // the signal that ended it, when one did
  std::string out;  // all that the run wrote
};

class ChildRun {
 public:
  explicit ChildRun(const ChildRunRequest& request);
  // The run with options, through the program's own console, which holds
  // its output back, standard output being the file that out is read
  // from and standard input empty.
  ChildRun(const ChildRunRequest& request, const RunOptions& options);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // Waits for the child to end.
  ChildRunEnd wait();

 private:
  ChildRun(const ChildRunRequest& request, const RunOptions* program_console);

  TempDir out_dir_;  // made first: the output's home
  std::string out_path_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// A pair of pipes by which a child stops at a chosen operation until the
// test lets it go on: the child calls pause_here(), the parent
// wait_until_paused() and then resume().
class PausePoint {
 public:
  PausePoint();
  ~PausePoint();
  // In the child: tells the parent, then waits for it.
  void pause_here();
  // In the parent: true once the child has paused, false if it ended first.
  bool wait_until_paused();
  void resume();

 private:
  int reached_[2] = {-1, -1};
  int go_[2] = {-1, -1};
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_CHILD_RUN_H_
