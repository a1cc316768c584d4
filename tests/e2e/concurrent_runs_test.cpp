// Two runs at once, each in a process of its own. The first is stopped at
// each of its file operations in turn while the second runs from start to
// end; then the two are started together, many times, the first slowed.
// Whatever the moment, KALDER.DIC is sound and holds the changes of
// exactly the runs that reported success, VESKOR.BAK is a whole copy, and
// the run that found the other's lock says so and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/fault_sweep_oracle.h"
#include "support/fault_sweep_setup.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace dorvant::testing {
namespace {

constexpr char kKeepList[] = "c\nn\n";

struct Place {
  const TempDir* dir;
  const SweepInput* input;
  std::string expected;  // KALDER.DIC after a clean run

  void fill() const {
    dir->write("KALDER.DIC", input->dictionary);
    dir->write("KALDER.ADD", input->list);
  }
};

// A clean run of input that keeps its list, as the runs here do: what it
// leaves and its operations.
SweepOutcome clean_run(SweepKind kind) {
  TempDir dir;
  SweepOutcome clean =
      run_sweep_case(dir, sweep_input(kind), 0, Fault::kNone, kKeepList);
  EXPECT_EQ(clean.code, 0) << clean.output;
  EXPECT_EQ(clean.problems, std::vector<std::string>{});
  return clean;
}

// Where in log the lock on name is taken and where its handle is closed.
struct LockSpan {
  int taken = -1;
  int released = -1;
  bool held_before(int k) const { return taken < k - 1 && k - 1 <= released; }
};

LockSpan lock_span(const std::vector<OpRecord>& log, const std::string& name) {
  LockSpan span;
  span.taken = find_op(log, Op::kLock, name);
  span.released = find_close(log, span.taken);
  // The new backup, locked under its temporary name, holds the lock of
  // the name once it has been renamed to it; the file claimed first no
  // longer has the name then.
  if (name == "C:VESKOR.BAK") {
    const int new_backup = find_op(log, Op::kLock, kNewBackup);
    if (new_backup >= 0) span.released = find_close(log, new_backup);
  }
  return span;
}

DriveMap backup_drive(const TempDir& dir) {
  DriveMap drives;
  drives.set('C', dir.path());
  return drives;
}

// A run that reported success, or one that found the other's lock and
// said so before it had made a backup.
void expect_success_or_refusal(const ChildRunEnd& end, const std::string& refusal) {
  if (end.code == 0) {
    EXPECT_TRUE(contains(end.out, kSuccess)) << end.out;
    return;
  }
  EXPECT_EQ(end.code, refusal == kDictionaryInUse ? 1 : 2) << end.out;
  EXPECT_TRUE(ends_with(end.out, refusal)) << end.out;
  EXPECT_FALSE(contains(end.out, "Creating VESKOR.BAK"));
}

// The directory of a run: its new dictionary when it succeeded, else the
// old one; the list as it was (neither run erases it).
void expect_directory(const Place& place, const ChildRunEnd& end) {
  EXPECT_EQ(place.dir->read("KALDER.ADD"), place.input->list);
  const std::string now = place.dir->read("KALDER.DIC");
  EXPECT_TRUE(now == (end.code == 0 ? place.expected : place.input->dictionary))
      << "KALDER.DIC is not what the run reported";
}

// One directory, two runs: the list applied once or twice gives the same
// dictionary; unchanged only when neither succeeded.
void expect_shared_directory(const Place& place, const ChildRunEnd& first,
                             const ChildRunEnd& second) {
  EXPECT_EQ(place.dir->read("KALDER.ADD"), place.input->list);
  const bool any = first.code == 0 || second.code == 0;
  EXPECT_TRUE(place.dir->read("KALDER.DIC") ==
              (any ? place.expected : place.input->dictionary));
  EXPECT_EQ(dictionary_problems(place.dir->read("KALDER.DIC")),
            std::vector<std::string>{});
}

struct PausedPair {
  bool paused = false;  // the first reached operation k
  ChildRunEnd first;
  ChildRunEnd second;
};

// Starts the first run, stopped right before its operation k; runs the
// second from start to end meanwhile; then lets the first go on.
PausedPair second_while_first_stands(ChildRunRequest first_request, int k,
                                     const ChildRunRequest& second_request) {
  PausePoint pause;
  first_request.before_operation = [&pause, k](int operation, Op) {
    if (operation == k) pause.pause_here();
  };
  ChildRun first(first_request);
  PausedPair pair;
  pair.paused = pause.wait_until_paused();
  if (pair.paused) pair.second = ChildRun(second_request).wait();
  pause.resume();
  pair.first = first.wait();
  return pair;
}

TEST(ConcurrentRuns, SecondRunInTheSameDirectoryWhileTheFirstStandsAtEachOperation) {
  const SweepOutcome clean = clean_run(SweepKind::kSpread);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const LockSpan locked = lock_span(clean.log, "KALDER.DIC");
  ASSERT_GE(locked.released, 0);
  const int operations = static_cast<int>(clean.log.size());
  int refused = 0;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("first run stands before operation " + std::to_string(k) +
                 ": " + op_name(clean.log[k - 1].op) + " " + clean.log[k - 1].name);
    TempDir dir;
    const Place place{&dir, &sweep_input(SweepKind::kSpread), clean.dictionary};
    place.fill();
    const PausedPair pair = second_while_first_stands(
        {dir.path(), {}, kKeepList, nullptr}, k, {dir.path(), {}, kKeepList, nullptr});
    ASSERT_TRUE(pair.paused);
    const ChildRunEnd& first_end = pair.first;
    const ChildRunEnd& second_end = pair.second;

    // While the first holds its lock, the second must lose; before, it
    // runs whole and the first then applies the list to its result.
    const bool first_held_lock = locked.held_before(k);
    EXPECT_EQ(first_end.code, 0) << first_end.out;
    EXPECT_EQ(second_end.code, first_held_lock ? 1 : 0) << second_end.out;
    expect_success_or_refusal(first_end, kDictionaryInUse);
    expect_success_or_refusal(second_end, kDictionaryInUse);
    expect_shared_directory(place, first_end, second_end);
    // The first run's backup is of what it found: the old dictionary, or
    // the second run's result.
    EXPECT_TRUE(dir.read("VESKOR.BAK") ==
                (second_end.code == 0 ? clean.dictionary : place.input->dictionary));
    refused += second_end.code != 0;
  }
  std::cout << "same directory: " << operations << " pauses, the second run "
            << "refused " << refused << " times\n";
}

TEST(ConcurrentRuns, RunInAnotherDirectoryWithTheSameBackupDriveWhileTheFirstStandsAtEachOperation) {
  const SweepOutcome clean_first = clean_run(SweepKind::kSpread);
  const SweepOutcome clean_second = clean_run(SweepKind::kHeaderGrows);
  ASSERT_EQ(clean_first.code, 0);
  ASSERT_EQ(clean_second.code, 0);
  const LockSpan locked = lock_span(clean_first.log, "C:VESKOR.BAK");
  ASSERT_GE(locked.released, 0);
  const int operations = static_cast<int>(clean_first.log.size());
  int refused = 0;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("first run stands before operation " + std::to_string(k) +
                 ": " + op_name(clean_first.log[k - 1].op) + " " +
                 clean_first.log[k - 1].name);
    TempDir drive, one, two;
    const Place first_place{&one, &sweep_input(SweepKind::kSpread),
                            clean_first.dictionary};
    const Place second_place{&two, &sweep_input(SweepKind::kHeaderGrows),
                             clean_second.dictionary};
    first_place.fill();
    second_place.fill();
    const PausedPair pair = second_while_first_stands(
        {one.path(), backup_drive(drive), kKeepList, nullptr}, k,
        {two.path(), backup_drive(drive), kKeepList, nullptr});
    ASSERT_TRUE(pair.paused);
    const ChildRunEnd& first_end = pair.first;
    const ChildRunEnd& second_end = pair.second;

    const bool first_held_lock = locked.held_before(k);
    EXPECT_EQ(first_end.code, 0) << first_end.out;
    EXPECT_EQ(second_end.code, first_held_lock ? 2 : 0) << second_end.out;
    expect_success_or_refusal(first_end, kBackupInUse);
    expect_success_or_refusal(second_end, kBackupInUse);
    expect_directory(first_place, first_end);
    expect_directory(second_place, second_end);
    // The backup is of the run that wrote it last: the first, unless the
    // second ran after the first was done with it.
    const bool second_last = second_end.code == 0 && k - 1 > locked.released;
    EXPECT_TRUE(drive.read("VESKOR.BAK") ==
                (second_last ? second_place.input : first_place.input)->dictionary);
    refused += second_end.code != 0;
  }
  std::cout << "shared backup drive: " << operations << " pauses, the second "
            << "run refused " << refused << " times\n";
}

// A dry run while an update stands before each of its operations in turn:
// it refuses, as an update would, exactly while the update holds the
// dictionary's lock, and otherwise runs whole; it never reports the
// dictionary unsound, and never advises copying a backup over it.
TEST(ConcurrentRuns, DryRunWhileAnUpdateStandsAtEachOperation) {
  const SweepOutcome clean = clean_run(SweepKind::kSpread);
  const LockSpan locked = lock_span(clean.log, "KALDER.DIC");
  ASSERT_GE(locked.released, 0);
  const int operations = static_cast<int>(clean.log.size());
  int refused = 0;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("update stands before operation " + std::to_string(k) +
                 ": " + op_name(clean.log[k - 1].op) + " " +
                 clean.log[k - 1].name);
    TempDir dir;
    const Place place{&dir, &sweep_input(SweepKind::kSpread), clean.dictionary};
    place.fill();
    PausePoint pause;
    ChildRun update({dir.path(), {}, kKeepList, [&pause, k](int operation, Op) {
                       if (operation == k) pause.pause_here();
                     }});
    ASSERT_TRUE(pause.wait_until_paused());
    const ProcessResult dry = run_dorvant(dir.path(), "", {}, {"--dry-run"});
    pause.resume();
    const ChildRunEnd update_end = update.wait();
    EXPECT_EQ(update_end.code, 0) << update_end.out;
    EXPECT_FALSE(contains(dry.out, "not a sound dictionary")) << dry.out;
    EXPECT_FALSE(contains(dry.out, "VESKOR.BAK")) << dry.out;
    if (locked.held_before(k)) {
      ++refused;
      EXPECT_EQ(dry.exit_code, 1) << dry.out;
      EXPECT_EQ(dry.out, "DORVANT" + kDictionaryInUse);
    } else {
      EXPECT_EQ(dry.exit_code, 0) << dry.out;
      EXPECT_TRUE(ends_with(dry.out, "\n    Nothing has been changed."))
          << dry.out;
    }
    expect_directory(place, update_end);
  }
  std::cout << "dry run beside an update: " << operations << " pauses, "
            << refused << " refused\n";
}

// Both runs wait at their first operation until both are there, then go;
// the first is slowed at each write, so that it holds its files longer.
struct Race {
  ChildRunEnd first;
  ChildRunEnd second;
};

Race race(const ChildRunRequest& first_request,
          const ChildRunRequest& second_request) {
  PausePoint start;
  ChildRunRequest slowed = first_request;
  slowed.before_operation = [&start](int operation, Op op) {
    if (operation == 1) start.pause_here();
    if (op == Op::kWrite) ::usleep(1000);
  };
  ChildRunRequest plain = second_request;
  plain.before_operation = [&start](int operation, Op) {
    if (operation == 1) start.pause_here();
  };
  ChildRun first(slowed);
  ChildRun second(plain);
  const bool both = start.wait_until_paused() && start.wait_until_paused();
  start.resume();
  start.resume();
  Race result{first.wait(), second.wait()};
  EXPECT_TRUE(both);
  return result;
}

TEST(ConcurrentRuns, StartedTogetherManyTimes) {
  const SweepOutcome clean_first = clean_run(SweepKind::kSpread);
  const SweepOutcome clean_second = clean_run(SweepKind::kHeaderGrows);
  constexpr int kTries = 25;
  int same_refused = 0, shared_refused = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    {
      TempDir dir;
      const Place place{&dir, &sweep_input(SweepKind::kSpread),
                        clean_first.dictionary};
      place.fill();
      const Race r = race({dir.path(), {}, kKeepList, nullptr},
                          {dir.path(), {}, kKeepList, nullptr});
      expect_success_or_refusal(r.first, kDictionaryInUse);
      expect_success_or_refusal(r.second, kDictionaryInUse);
      expect_shared_directory(place, r.first, r.second);
      EXPECT_TRUE(r.first.code == 0 || r.second.code == 0);
      const std::string backup = dir.read("VESKOR.BAK");
      EXPECT_TRUE(backup == place.input->dictionary ||
                  (r.first.code == 0 && r.second.code == 0 &&
                   backup == clean_first.dictionary));
      same_refused += (r.first.code != 0) + (r.second.code != 0);
    }
    {
      TempDir drive, one, two;
      const Place first_place{&one, &sweep_input(SweepKind::kSpread),
                              clean_first.dictionary};
      const Place second_place{&two, &sweep_input(SweepKind::kHeaderGrows),
                               clean_second.dictionary};
      first_place.fill();
      second_place.fill();
      const Race r = race({one.path(), backup_drive(drive), kKeepList, nullptr},
                          {two.path(), backup_drive(drive), kKeepList, nullptr});
      expect_success_or_refusal(r.first, kBackupInUse);
      expect_success_or_refusal(r.second, kBackupInUse);
      expect_directory(first_place, r.first);
      expect_directory(second_place, r.second);
      EXPECT_TRUE(r.first.code == 0 || r.second.code == 0);
      // The backup is whole: the old dictionary of a run that succeeded.
      const std::string backup = drive.read("VESKOR.BAK");
      EXPECT_TRUE((r.first.code == 0 && backup == first_place.input->dictionary) ||
                  (r.second.code == 0 && backup == second_place.input->dictionary));
      shared_refused += (r.first.code != 0) + (r.second.code != 0);
    }
  }
  std::cout << "started together " << kTries << " times: refused "
            << same_refused << " in one directory, " << shared_refused
            << " with a shared backup drive\n";
}

}  // namespace
}  // namespace dorvant::testing
