// A whole update in a child process, sent SIGINT, SIGTERM, SIGHUP or
// SIGQUIT (with core dumps off in the child) right before each of its file
// operations in turn. While the new backup is made the signal waits, and
// the run then ends with the new backup gone and nothing changed; from
// just before KALDER.DIC is emptied until the new one is flushed it waits,
// and the run ends once the dictionary is whole, saying so; both with 128
// + the signal's number. Elsewhere it ends the run at once: over the old
// dictionary before, over the whole new one after. KALDER.DIC is never
// anything else.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "support/child_run.h"
#include "support/fault_sweep_setup.h"
#include "support/run_texts.h"

namespace dorvant::testing {
namespace {

struct StopSignal {
  int number;
  const char* name;
};

void PrintTo(const StopSignal& stop, std::ostream* out) { *out << stop.name; }

class SignalSweep : public ::testing::TestWithParam<StopSignal> {};

TEST_P(SignalSweep, AtEveryOperationKalderDicIsOldOrWholeNew) {
  const int signal = GetParam().number;
  const SweepInput& input = sweep_input(SweepKind::kSpread);
  ASSERT_EQ(input.problem, "");
  // Over an older backup, which a signal while the new one is made must
  // leave as it was.
  const std::string older = "an older backup, " + std::string(100, 'o');
  TempDir clean_dir;
  clean_dir.write("VESKOR.BAK", older);
  const SweepOutcome clean = run_sweep_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  EXPECT_EQ(clean.problems, std::vector<std::string>{});
  const std::vector<OpRecord>& log = clean.log;
  const int emptied = find_op(log, Op::kTruncate, "KALDER.DIC");
  ASSERT_GE(emptied, 0);
  // Held from the check that the name still reaches the dictionary, just
  // before the emptying, to the flush of the new dictionary...
  const int held_from = find_last_op(log, Op::kIdentify, "KALDER.DIC", emptied);
  ASSERT_GT(held_from, emptied - 4);
  // ...and on, past the flush, until readers are let in again.
  const int closed = find_op(log, Op::kUnlockWindow, "KALDER.DIC", emptied);
  ASSERT_GT(closed, find_op(log, Op::kFlush, "KALDER.DIC", emptied));
  ASSERT_GT(closed, emptied);
  // Held from the making of the new backup until it is whole on the disk,
  // just before it is given its name.
  const int backup_from = find_op(log, Op::kCreateTemporary, kNewBackup);
  const int backup_to =
      find_op(log, Op::kRename, "C:VESKOR.BAK", backup_from) - 3;
  ASSERT_GT(backup_from, 0);
  ASSERT_EQ(log[backup_to].op, Op::kIdentify);
  ASSERT_EQ(log[backup_to].name, kNewBackup);

  int held = 0;
  int stopped = 0;
  for (int k = 1; k <= static_cast<int>(log.size()); ++k) {
    const int at = k - 1;  // the operation's place in the log
    SCOPED_TRACE(std::string(GetParam().name) + " before operation " +
                 std::to_string(k) + ": " + op_name(log[at].op) + " " + log[at].name);
    TempDir dir;
    dir.write("KALDER.DIC", input.dictionary);
    dir.write("KALDER.ADD", input.list);
    dir.write("VESKOR.BAK", older);
    const ChildRunEnd end =
        ChildRun({dir.path(), {}, kSweepAnswers, [k, signal](int operation, Op) {
                    if (operation == k) ::kill(::getpid(), signal);
                  }}).wait();
    const std::string dictionary = dir.read("KALDER.DIC");
    const bool old = dictionary == input.dictionary;
    const bool whole_new = dictionary == clean.dictionary;
    ASSERT_TRUE(old || whole_new) << "KALDER.DIC is neither the old nor the new one";

    if (at >= backup_from && at <= backup_to) {
      ++stopped;
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.code, 128 + signal);
      EXPECT_TRUE(ends_with(end.out, kStoppedBeforeBackup)) << end.out;
      EXPECT_TRUE(old);
      EXPECT_EQ(dir.read("VESKOR.BAK"), older);
      EXPECT_TRUE(dir.read("KALDER.ADD") == input.list);
      for (const std::string& name : dir.names()) {
        EXPECT_EQ(name.rfind("VESKOR.BAK.new-", 0), std::string::npos) << name;
      }
    } else if (at >= held_from && at <= closed) {
      // Held until the new dictionary was closed.
      ++held;
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.code, 128 + signal);
      EXPECT_TRUE(ends_with(end.out, kRebuiltBeforeStop)) << end.out;
      EXPECT_TRUE(whole_new);
      EXPECT_TRUE(dir.read("VESKOR.BAK") == input.dictionary);
      EXPECT_TRUE(dir.read("KALDER.ADD") == input.list);
    } else {
      EXPECT_EQ(end.signal, signal) << end.out;
      EXPECT_EQ(whole_new, at > closed);
      EXPECT_TRUE(!contains(end.out, kSuccess) || at > closed);
      EXPECT_FALSE(contains(end.out, kRebuiltBeforeStop));
    }
  }
  std::cout << GetParam().name << ": " << log.size() << " runs, " << held
            << " with the signal held until KALDER.DIC was whole, " << stopped
            << " stopped once the new backup was whole\n";
}

// The restore, sent the signal before each of its operations: from the
// check that the name still reaches the dictionary, just before it is
// emptied, until readers are let in again, the signal waits and the
// restore ends with the backup whole in KALDER.DIC, saying so; elsewhere
// it ends the restore at once, over the old KALDER.DIC before and the
// backup after. The backup is never touched.
TEST_P(SignalSweep, RestoreAtEveryOperationKalderDicIsOldOrTheBackup) {
  const int signal = GetParam().number;
  const SweepInput& sweep = sweep_input(SweepKind::kSpread);
  ASSERT_EQ(sweep.problem, "");
  const RestoreInput input = restore_input(sweep, RestoreStart::kDamaged);
  TempDir clean_dir;
  const SweepOutcome clean = run_restore_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const std::vector<OpRecord>& log = clean.log;
  const int emptied = find_op(log, Op::kTruncate, "KALDER.DIC");
  ASSERT_GT(emptied, 0);
  const int held_from = find_last_op(log, Op::kIdentify, "KALDER.DIC", emptied);
  const int held_to = find_op(log, Op::kUnlockWindow, "KALDER.DIC", emptied);
  ASSERT_GT(held_from, emptied - 4);
  ASSERT_GT(held_to, emptied);
  RunOptions options;
  options.restore = true;
  options.drive = 'C';
  int held = 0;
  for (int k = 1; k <= static_cast<int>(log.size()); ++k) {
    const int at = k - 1;
    SCOPED_TRACE(std::string(GetParam().name) + " before operation " +
                 std::to_string(k) + ": " + op_name(log[at].op) + " " +
                 log[at].name);
    TempDir dir;
    put_restore_files(dir, input);
    const ChildRunEnd end =
        ChildRun({dir.path(), {}, "", [k, signal](int operation, Op) {
                    if (operation == k) ::kill(::getpid(), signal);
                  }},
                 options)
            .wait();
    const std::string dictionary = dir.read("KALDER.DIC");
    EXPECT_TRUE(dir.read("VESKOR.BAK") == input.backup);
    if (at >= held_from && at <= held_to) {
      ++held;
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.code, 128 + signal);
      EXPECT_TRUE(ends_with(end.out, "\n\n*** DORVANT was asked to stop. "
                                     "KALDER.DIC was restored whole first."))
          << end.out;
      EXPECT_TRUE(dictionary == input.backup);
    } else {
      EXPECT_EQ(end.signal, signal) << end.out;
      EXPECT_TRUE(dictionary == (at < held_from ? input.dictionary : input.backup));
    }
  }
  EXPECT_GT(held, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalSweep,
    ::testing::Values(StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                      StopSignal{SIGHUP, "SIGHUP"}, StopSignal{SIGQUIT, "SIGQUIT"}),
    [](const ::testing::TestParamInfo<StopSignal>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace dorvant::testing
