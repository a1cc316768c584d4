// A whole update killed at each of its file operations in turn: the run
// works in a child process that a SIGKILL stops right before operation k.
// Whatever the moment, the user is left with the old dictionary, the whole
// new one, or a backup that is a whole copy of the old one and was on the
// disk before KALDER.DIC was first emptied.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/fault_sweep_setup.h"
#include "support/script_console.h"

namespace dorvant::testing {
namespace {

struct Killed {
  bool by_kill = false;
  int code = -1;  // when the run was not killed
};

// Runs the update in a child process, killed right before operation k.
Killed run_until_killed(const TempDir& dir, const SweepInput& input, int k) {
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  const pid_t child = ::fork();
  if (child == 0) {
    PosixPlatform posix(DriveMap{}, dir.path());
    FaultPlatform platform(posix);
    platform.on_operation([k](int operation, Op) {
      if (operation == k) ::kill(::getpid(), SIGKILL);
    });
    ScriptConsole console(kSweepAnswers);
    // Leaves at once: the parent's test state must not run down here.
    ::_exit(run_update(platform, console));
  }
  Killed killed;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return killed;
  killed.by_kill = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) killed.code = WEXITSTATUS(status);
  return killed;
}

class CrashSweep : public ::testing::TestWithParam<SweepKind> {
 protected:
  void SetUp() override { ASSERT_EQ(sweep_input(GetParam()).problem, ""); }
};

TEST_P(CrashSweep, KilledAtAnyOperationTheUserKeepsAWholeDictionary) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir clean_dir;
  const SweepOutcome clean = run_sweep_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const std::vector<OpRecord>& log = clean.log;
  const int operations = static_cast<int>(log.size());

  // The order that makes a crash safe, from the run's own record: the
  // backup's last write, then its flush and the flush of its directory
  // entry, then the truncating open of KALDER.DIC; the new dictionary is
  // flushed after its last write and before the list can be erased.
  const int emptied = find_op(log, Op::kOpenWrite, "KALDER.DIC");
  // Bytes reach a file by writes and copies.
  const auto last_written = [&log](const std::string& name, int end) {
    return std::max(find_last_op(log, Op::kWrite, name, end),
                    find_last_op(log, Op::kCopy, name, end));
  };
  const int backup_written = last_written("C:VESKOR.BAK", emptied);
  const int backup_flushed = find_last_op(log, Op::kFlush, "C:VESKOR.BAK", emptied);
  const int entry_flushed =
      find_last_op(log, Op::kFlushDirectory, "C:VESKOR.BAK", emptied);
  ASSERT_GE(backup_written, 0);
  EXPECT_LT(backup_written, backup_flushed);
  EXPECT_LT(find_op(log, Op::kOpenWrite, "C:VESKOR.BAK"), entry_flushed);
  const int erased = find_op(log, Op::kRemove, "KALDER.ADD");
  ASSERT_GT(erased, emptied);
  const int new_written = last_written("KALDER.DIC", erased);
  const int new_flushed = find_last_op(log, Op::kFlush, "KALDER.DIC", erased);
  EXPECT_LT(new_written, new_flushed);

  int kills = 0;
  for (int k = 1; k <= operations + 1; ++k) {
    SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                 std::to_string(operations) +
                 (k <= operations ? std::string(": ") + op_name(log[k - 1].op) +
                                        " " + log[k - 1].name
                                  : std::string(": not killed")));
    TempDir dir;
    const Killed killed = run_until_killed(dir, input, k);
    SweepOutcome after;
    collect_files(dir, after);
    if (k <= operations) {
      ASSERT_TRUE(killed.by_kill);
      ++kills;
    } else {
      // The same run, not killed, must do what the clean run did.
      ASSERT_EQ(killed.code, 0);
      EXPECT_TRUE(after.dictionary == clean.dictionary);
    }
    // Operations 1 to k - 1 ran (positions 0 to k - 2 of the log).
    const int last_done = k - 2;
    const bool old = after.dictionary == input.dictionary;
    const bool whole_new = after.dictionary == clean.dictionary;
    if (!old && !whole_new) {
      EXPECT_TRUE(after.backup == input.dictionary)
          << "KALDER.DIC is damaged and VESKOR.BAK is not the old dictionary";
      EXPECT_GE(last_done, emptied);
    }
    if (!after.list_kept) {
      EXPECT_GE(last_done, erased) << "the list went before its erasure";
      EXPECT_TRUE(whole_new);
    } else {
      EXPECT_TRUE(after.list == input.list);
    }
  }
  std::cout << "crash sweep: " << kills << " runs killed, one at each of "
            << operations << " operations\n";
  RecordProperty("kills", kills);
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, CrashSweep,
    ::testing::Values(SweepKind::kSpread, SweepKind::kHeaderGrows),
    [](const ::testing::TestParamInfo<SweepKind>& kind) {
      return sweep_kind_name(kind.param);
    });

}  // namespace
}  // namespace dorvant::testing
