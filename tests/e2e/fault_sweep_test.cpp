// Every file operation of a whole update made to fail in turn, in each way
// that operation can fail: the run must end with the code and messages of
// its failure, report success only over the whole new dictionary, give the
// restore advice whenever KALDER.DIC is no longer whole, and keep the list
// unless the user had it erased at the end of a completed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "dictionary/coding.h"
#include "run/run.h"
#include "support/fault_sweep_oracle.h"
#include "support/fault_sweep_setup.h"
#include "support/memory_platform.h"
#include "support/power_loss.h"
#include "support/run_texts.h"
#include "support/script_console.h"

namespace dorvant::testing {
namespace {

// An exit code that a failure may end with, and how the output must end.
struct Ending {
  int code;
  std::string tail;
};

// Where the stages of the clean run begin, in its log.
struct Stages {
  int list_lines;     // the line feeds of KALDER.ADD
  int list_end_read;  // the read that finds the end of KALDER.ADD
  int claim;          // VESKOR.BAK opened, or made, to lock it
  int new_backup;     // the new backup made under a name of its own
  int renamed;        // the new backup renamed to VESKOR.BAK
  int reopen;         // VESKOR.BAK opened as the source
  int emptied;        // KALDER.DIC emptied through its handle
  int flushed;        // the new KALDER.DIC flushed
};

std::vector<Fault> faults_of(Op op) {
  switch (op) {
    case Op::kRead: return {Fault::kFail, Fault::kShort};
    case Op::kWrite:
    case Op::kCopy: return {Fault::kFail, Fault::kShort, Fault::kDiskFull};
    default: return {Fault::kFail};
  }
}

// The endings that a run may have when operation i of the clean run fails
// with fault: the exit code and closing messages of the stage that the
// operation belongs to; empty when no ending fits.
std::vector<Ending> endings_of(const Stages& at, int i, const OpRecord& op,
                               Fault fault) {
  const bool dic = op.name == "KALDER.DIC";
  const bool list = op.name == "KALDER.ADD";
  const bool bak = op.name == "C:VESKOR.BAK";
  const std::string completed = "\nKALDER.ADD erased.";
  if (op.op == Op::kAllocate) {
    return {{3, "\n\n*** DORVANT requires 128K available memory."
                "\n    There is insufficient memory available to run."}};
  }
  if (i < at.claim) {
    const bool opening = op.op == Op::kOpenRead || op.op == Op::kOpenUpdate ||
                         op.op == Op::kIdentify;
    if (opening && dic) {
      return {{1, "\n\n*** Cannot open the KALDER.DIC file" + kAdvice}};
    }
    if (opening && list) {
      return {{1, "\n\n*** Cannot open the KALDER.ADD file" + kAdvice}};
    }
    // The header check of KALDER.DIC, or its lock, before anything is
    // written.
    if (dic) return {{1, "\n    Nothing has been changed."}};
    // Not knowing whether the list ended, the run takes no line after the
    // last feed, and says so; this list ends in a feed.
    if (i == at.list_end_read) {
      return {{0, "\n*** The list past line " + std::to_string(at.list_lines) +
                      " was not read." + kEraseQuestion + completed}};
    }
    if (list && op.op == Op::kRead) {
      // The list is shorter than half a read, so a short read is whole.
      if (fault == Fault::kShort) return {{0, completed}};
      return {{7, "\n\n*** Cannot read the KALDER.ADD file."}};
    }
    return {};
  }
  const Ending backup_refused{2, kBackupUnopened};
  const bool made = op.name == kNewBackup;
  const std::string not_made =
      fault == Fault::kDiskFull ? kCannotBackUp + kNoRoom : kCannotBackUp;
  if (i < at.new_backup) {
    // The open of an existing VESKOR.BAK that fails is taken for none
    // there, and a claim that finds the name gone is made again.
    if (op.op == Op::kOpenReadNoFollow ||
        (op.op == Op::kIdentify && op.handle == 0)) {
      return {{0, completed}};
    }
    return {backup_refused};
  }
  if (i < at.renamed) {
    // A backup whose bits cannot be set is as the run made it, its
    // owner's alone.
    if (op.op == Op::kSetPermissions) return {{0, completed}};
    if (op.op == Op::kCreateTemporary || op.op == Op::kLock) {
      return {backup_refused};
    }
    // A copy that comes up short is taken up again where it stopped.
    if (op.op == Op::kCopy && fault == Fault::kShort) return {{0, completed}};
    // The write-back started early is only a head start for the flush.
    if (op.op == Op::kStartWriteBack) return {{0, completed}};
    // The dictionary read into memory, to be merged while the backup is
    // flushed: where that fails, the backup is read instead once in place.
    if (dic && (op.op == Op::kSize || op.op == Op::kSeek ||
                op.op == Op::kRead)) {
      return {{0, completed}};
    }
    if (made) return {{4, not_made}};
    // The name must be seen still to reach the file that the run claimed.
    if (op.op == Op::kIdentify) return {{4, kCannotBackUp}};
    return {};
  }
  if (i < at.reopen) {
    if (op.op == Op::kClose && list) return {{0, completed}};
    if (bak) return {{4, kCannotBackUp}};
    return {};
  }
  // The open, or the identity that tells it reached the backup written.
  if (i <= at.reopen + 1) {
    return {{5, "\n\n*** Cannot open the C:VESKOR.BAK file just created."}};
  }
  if (i < at.emptied) {
    if (dic && op.op == Op::kIdentify) return {{6, kReplaced}};
    if (dic && op.op == Op::kLockWindow) return {{6, kWindowRefused}};
    // Reads of the backup that come up short are read on.
    if (bak && op.op == Op::kRead && fault == Fault::kShort) {
      return {{0, completed}, {9, kProblemUnchanged}};
    }
    if (bak) return {{9, kProblemUnchanged}};
    return {};
  }
  if (i == at.emptied) return {{6, kCannotCreate + kPutBack}};
  if (i <= at.flushed) {
    if (dic) return {{9, kProblemPutBack}};
    return {};
  }
  // The backup, only read, is closed after the new dictionary is whole,
  // and readers are let in, which cannot fail in a way that matters.
  if (bak && op.op == Op::kClose) return {{0, completed}};
  if (op.op == Op::kUnlockWindow) return {{0, completed}};
  if (made && op.op == Op::kClose) return {{0, completed}};
  if (op.op == Op::kRemove && list) {
    return {{0, "\n*** Could not erase KALDER.ADD"}};
  }
  if (op.op == Op::kIdentify && list) {
    return {{0, "\n*** KALDER.ADD changed during the run, so it was not erased."}};
  }
  // The lock on KALDER.DIC goes last; what its close gives changes nothing.
  if (op.op == Op::kClose && dic) return {{0, completed}};
  return {};
}

Stages stages_of(const std::vector<OpRecord>& log, const SweepInput& input) {
  const int reopen = find_op(log, Op::kOpenRead, "C:VESKOR.BAK");
  const int emptied = find_op(log, Op::kTruncate, "KALDER.DIC");
  return Stages{
      static_cast<int>(std::count(input.list.begin(), input.list.end(), '\n')),
      find_op(log, Op::kRead, "KALDER.ADD", find_op(log, Op::kRead, "KALDER.ADD") + 1),
      find_op(log, Op::kOpenReadNoFollow, "C:VESKOR.BAK"),
      find_op(log, Op::kCreateTemporary, kNewBackup),
      find_op(log, Op::kRename, "C:VESKOR.BAK"),
      reopen,
      emptied,
      // The flush after the header, which makes the new dictionary whole.
      find_last_op(log, Op::kFlush, "KALDER.DIC", static_cast<int>(log.size()))};
}

bool stages_in_order(const Stages& at) {
  return at.list_end_read > 0 && at.claim > at.list_end_read &&
         at.new_backup > at.claim && at.renamed > at.new_backup &&
         at.reopen > at.renamed && at.emptied > at.reopen &&
         at.flushed > at.emptied;
}

// The outcome's code and the end of its output must be one of endings.
void expect_one_of(const std::vector<Ending>& endings,
                   const SweepOutcome& outcome) {
  bool fits = false;
  for (const Ending& ending : endings) {
    fits = fits || (outcome.code == ending.code &&
                    ends_with(outcome.output, ending.tail));
  }
  EXPECT_TRUE(fits) << "code " << outcome.code << ", output ends: "
                    << outcome.output.substr(
                           outcome.output.size() > 200
                               ? outcome.output.size() - 200
                               : 0);
}

// The endings for a file call under the platform's windows failing with
// fault during operation i of the clean run: those of that operation
// failing, and the room line whenever the backup's disk was full.
std::vector<Ending> call_endings_of(const Stages& at, int i,
                                    const OpRecord& op, CallFault fault) {
  const bool full = fault == CallFault::kDiskFull;
  if (full && op.name == kNewBackup && i > at.new_backup &&
      i < at.renamed) {
    return {{4, kCannotBackUp + kNoRoom}};
  }
  return endings_of(at, i, op, full ? Fault::kDiskFull : Fault::kFail);
}

// The calls on files, locks and names that an update on real files makes
// when nothing fails.
constexpr Call kCallsOfAnUpdate[] = {
    Call::kPread,     Call::kPwrite,         Call::kCopyFileRange,
    Call::kOpen,      Call::kClose,          Call::kFsync,
    Call::kSyncFileRange, Call::kFstat,      Call::kStat,
    Call::kFcntl,     Call::kFcntlLock,      Call::kFlock,
    Call::kFtruncate, Call::kFchmod,         Call::kRename,
    Call::kUnlink,    Call::kGetentropy};

// Whether the failure of call changes nothing that a run shows: the close
// of a directory that was opened only to flush it, when the flush itself
// went through, has nothing left to lose; the start of a write-back only
// gives the flush after it a head start.
bool absorbed(const CallRecord& call, const std::vector<OpRecord>& log) {
  const Op op = log[call.operation - 1].op;
  return (call.call == Call::kClose && op == Op::kFlushDirectory) ||
         op == Op::kStartWriteBack;
}

// The run as the clean one: the same code, output and files.
void expect_as_clean(const SweepOutcome& clean, const SweepOutcome& outcome) {
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.output, clean.output);
  EXPECT_TRUE(outcome.dictionary == clean.dictionary);
  EXPECT_TRUE(outcome.backup == clean.backup);
}

// What must hold after every run, whatever failed.
void check_invariants(const SweepInput& input, const std::string& expected,
                      const SweepOutcome& outcome) {
  const bool reported = contains(outcome.output, kSuccess);
  EXPECT_EQ(reported, outcome.code == 0) << "success reported with code "
                                         << outcome.code;
  if (reported) {
    EXPECT_TRUE(outcome.dictionary == expected)
        << "success reported over a dictionary that is not the new one";
    EXPECT_EQ(outcome.backup, input.dictionary);
  }
  const bool old = outcome.dictionary == input.dictionary;
  const bool whole_new = outcome.dictionary == expected;
  if (!old && !whole_new) {
    // Only where the putting back failed too; the backup is named while
    // it can be found to be the run's own.
    EXPECT_TRUE(contains(outcome.output, kRestore) ||
                contains(outcome.output, kNotPutBack))
        << "KALDER.DIC is damaged and no restore advice was given";
    EXPECT_TRUE(outcome.backup == input.dictionary)
        << "KALDER.DIC is damaged and VESKOR.BAK is not the old dictionary";
  }
  if (!outcome.list_kept) {
    EXPECT_EQ(outcome.code, 0) << "list erased by a run that failed";
    EXPECT_TRUE(ends_with(outcome.output, "\nKALDER.ADD erased."));
  } else {
    EXPECT_TRUE(outcome.list == input.list) << "KALDER.ADD was changed";
  }
  if (outcome.code != 0) {
    EXPECT_FALSE(contains(outcome.output, "Do you want to erase"));
  }
}

// The run with its file calls watched and none failing.
SweepOutcome clean_run_on_calls(const SweepInput& input) {
  TempDir dir;
  return run_sweep_case_failing_call(dir, input, 0, CallFault::kNone);
}

class FaultSweep : public ::testing::TestWithParam<SweepKind> {
 protected:
  void SetUp() override { ASSERT_EQ(sweep_input(GetParam()).problem, ""); }
};

uint16_t wrap_count(const std::string& image) {
  return get_fixed16(reinterpret_cast<const uint8_t*>(image.data() + 2));
}

TEST_P(FaultSweep, CleanRunAppliesTheListAndLeavesASoundDictionary) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir dir;
  const SweepOutcome clean = run_sweep_case(dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  EXPECT_TRUE(ends_with(clean.output, "\nKALDER.ADD erased."));
  EXPECT_FALSE(clean.list_kept);
  EXPECT_TRUE(clean.backup == input.dictionary);
  EXPECT_EQ(clean.problems, std::vector<std::string>{});
  EXPECT_EQ(changes_disagreement(dictionary_words(input.dictionary),
                                 dictionary_words(clean.dictionary),
                                 clean.output),
            "");
  EXPECT_GE(input.words, 10000);
  EXPECT_TRUE(contains(clean.output, "\n  Adding "));
  EXPECT_TRUE(contains(clean.output, "\nDeleting "));
  if (GetParam() == SweepKind::kSpread) {
    // The list reaches the first and the last block and some between.
    EXPECT_GE(input.blocks, 9);
    EXPECT_TRUE(contains(clean.output, " *** Word already in dictionary"));
    EXPECT_TRUE(contains(clean.output, " *** not in dictionary. Cannot delete."));
  } else {
    EXPECT_EQ(wrap_count(input.dictionary), 1);
    EXPECT_EQ(wrap_count(clean.dictionary), 2);
  }
}

TEST_P(FaultSweep, EveryOperationFailingInEveryWayLosesNothing) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir clean_dir;
  const SweepOutcome clean = run_sweep_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const std::vector<OpRecord>& log = clean.log;
  const Stages at = stages_of(log, input);
  ASSERT_TRUE(stages_in_order(at));

  const int operations = static_cast<int>(log.size());
  int injected = 0;
  for (int i = 0; i < operations; ++i) {
    for (Fault fault : faults_of(log[i].op)) {
      SCOPED_TRACE("operation " + std::to_string(i + 1) + " of " +
                   std::to_string(operations) + ": " + op_name(log[i].op) +
                   " " + log[i].name + ", " + fault_name(fault));
      TempDir dir;
      const SweepOutcome outcome = run_sweep_case(dir, input, i + 1, fault);
      ++injected;
      check_invariants(input, clean.dictionary, outcome);
      expect_one_of(endings_of(at, i, log[i], fault), outcome);
      if (log[i].op == Op::kStartWriteBack) expect_as_clean(clean, outcome);
      // One failure: whatever it was, the run leaves the dictionary as it
      // was, or puts it back.
      if (outcome.code != 0) {
        EXPECT_TRUE(outcome.dictionary == input.dictionary)
            << "a failed run left KALDER.DIC changed";
      }
    }
  }
  std::cout << "fault sweep " << (GetParam() == SweepKind::kSpread ? "spread" : "header grows")
            << ": K = " << operations << " operations, "
            << injected << " injected runs\n";
  RecordProperty("operations", operations);
  RecordProperty("injected_runs", injected);
}

// The file calls beneath the platform failing in turn, each in every way
// it can. A write that a window holds back fails the operation that
// delivers it, which must end the run as its own failure would; a short or
// refused call, a copy that stops before the end, or a call interrupted
// by a signal, must change nothing.
TEST_P(FaultSweep, EveryFileCallFailingInEveryWayLosesNothing) {
  const SweepInput& input = sweep_input(GetParam());
  const SweepOutcome clean = clean_run_on_calls(input);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const std::vector<OpRecord>& log = clean.log;
  const Stages at = stages_of(log, input);
  ASSERT_TRUE(stages_in_order(at));
  // Both new paths are taken: bytes copied inside the kernel, and written
  // bytes delivered by an operation other than their write.
  bool copied = false;
  bool deferred = false;
  for (const CallRecord& call : clean.calls) {
    ASSERT_GT(call.operation, 0) << call_name(call.call) << " outside any operation";
    copied = copied || call.call == Call::kCopyFileRange;
    deferred = deferred || (call.call == Call::kPwrite &&
                            log[call.operation - 1].op != Op::kWrite);
  }
  EXPECT_TRUE(copied);
  EXPECT_TRUE(deferred);
  // Every call on files, locks and names that a whole update makes goes
  // through the calls the sweep fails: a call made around them would
  // never be reached.
  for (Call expected : kCallsOfAnUpdate) {
    EXPECT_TRUE(std::any_of(clean.calls.begin(), clean.calls.end(),
                            [expected](const CallRecord& call) {
                              return call.call == expected;
                            }))
        << call_name(expected) << " never made";
  }

  const int calls = static_cast<int>(clean.calls.size());
  int injected = 0;
  for (int k = 1; k <= calls; ++k) {
    const CallRecord& call = clean.calls[k - 1];
    const int i = call.operation - 1;
    for (CallFault fault : call_faults_of(call.call)) {
      SCOPED_TRACE("file call " + std::to_string(k) + " of " +
                   std::to_string(calls) + ": " + call_name(call.call) +
                   " during " + op_name(log[i].op) + " " + log[i].name + ", " +
                   call_fault_name(fault));
      TempDir dir;
      const SweepOutcome outcome =
          run_sweep_case_failing_call(dir, input, k, fault);
      ++injected;
      check_invariants(input, clean.dictionary, outcome);
      if (outcome.code != 0) {
        EXPECT_TRUE(outcome.dictionary == input.dictionary)
            << "a failed run left KALDER.DIC changed";
      }
      if (fault == CallFault::kShort || fault == CallFault::kRefused ||
          fault == CallFault::kNothing || fault == CallFault::kInterrupted ||
          absorbed(call, log)) {
        expect_as_clean(clean, outcome);
        continue;
      }
      expect_one_of(call_endings_of(at, i, log[i], fault), outcome);
    }
  }
  std::cout << "file call sweep "
            << (GetParam() == SweepKind::kSpread ? "spread" : "header grows")
            << ": " << calls << " calls, " << injected << " injected runs\n";
  RecordProperty("calls", calls);
  RecordProperty("injected_call_runs", injected);
}

// A run that failed ends with a message of its own: a line of its own
// failure, or advice that follows one.
void expect_own_ending(const SweepOutcome& outcome) {
  if (outcome.code == 0) return;
  // The closing message, or the one before the restore advice.
  std::string last = outcome.output.substr(outcome.output.rfind('\n'));
  if (last == kRestore) {
    const std::string before = outcome.output.substr(
        0, outcome.output.size() - kRestore.size());
    last = before.substr(before.rfind('\n'));
  }
  const bool advice_ends =
      ends_with(outcome.output, "       KALDER.ADD") ||
      ends_with(outcome.output, "\n    Nothing has been changed.") ||
      ends_with(outcome.output, kUnchanged) ||
      ends_with(outcome.output, kBackupInUse) ||
      ends_with(outcome.output, kReplaced) ||
      ends_with(outcome.output, kWindowRefused) ||
      ends_with(outcome.output, kPutBack) ||
      ends_with(outcome.output,
                "\n    There is insufficient memory available to run.");
  EXPECT_TRUE(contains(last, "***") || advice_ends) << outcome.output;
}

// A disk that goes away for good: every operation from k on fails, also
// those that the run's handling of the first failure makes. No row of the
// tables need fit, but the run must still end with a message of its own
// and lose nothing.
TEST_P(FaultSweep, EveryOperationFromSomePointOnFailingLosesNothing) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir clean_dir;
  const SweepOutcome clean = run_sweep_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const int operations = static_cast<int>(clean.log.size());
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("every operation from " + std::to_string(k) + " of " +
                 std::to_string(operations) + " on fails: " +
                 op_name(clean.log[k - 1].op) + " " + clean.log[k - 1].name);
    TempDir dir;
    const SweepOutcome outcome = run_sweep_case_failing_from(dir, input, k);
    check_invariants(input, clean.dictionary, outcome);
    EXPECT_GE(outcome.code, 0);
    EXPECT_LE(outcome.code, 9);
    // The failures reach the run: it cannot end as the clean run did,
    // unless all that fails is the closing of the locks' handles at the
    // end, after everything was written.
    bool only_closes_left = true;
    for (int i = k - 1; i < operations; ++i) {
      only_closes_left = only_closes_left && clean.log[i].op == Op::kClose;
    }
    if (!only_closes_left) {
      EXPECT_TRUE(outcome.code != 0 || outcome.output != clean.output);
    }
    expect_own_ending(outcome);
  }
}

// The disk gone away beneath the platform: every file call from k on
// fails, also the closes, the identities and the looks at what stands
// under a name that the platform and the run make in handling the first
// failure, which no sweep of single failures reaches.
TEST_P(FaultSweep, EveryFileCallFromSomePointOnFailingLosesNothing) {
  const SweepInput& input = sweep_input(GetParam());
  const SweepOutcome clean = clean_run_on_calls(input);
  ASSERT_EQ(clean.code, 0) << clean.output;
  const int calls = static_cast<int>(clean.calls.size());
  std::set<Call> failed;  // the kinds of call that some run had fail
  for (int k = 1; k <= calls; ++k) {
    const CallRecord& call = clean.calls[k - 1];
    ASSERT_GT(call.operation, 0) << call_name(call.call) << " outside any operation";
    const OpRecord& op = clean.log[call.operation - 1];
    SCOPED_TRACE("every file call from " + std::to_string(k) + " of " +
                 std::to_string(calls) + " on fails: " +
                 call_name(call.call) + " during " + op_name(op.op) + " " +
                 op.name);
    TempDir dir;
    const SweepOutcome outcome =
        run_sweep_case_calls_failing_from(dir, input, k);
    for (size_t j = k - 1; j < outcome.calls.size(); ++j) {
      failed.insert(outcome.calls[j].call);
    }
    check_invariants(input, clean.dictionary, outcome);
    EXPECT_GE(outcome.code, 0);
    EXPECT_LE(outcome.code, 9);
    // As with the operations failing from k on: the failures reach the
    // run unless all that is left to fail is closes, and those of them
    // whose failure means nothing.
    bool only_closes_left = true;
    for (int j = k - 1; j < calls; ++j) {
      only_closes_left = only_closes_left &&
                         clean.log[clean.calls[j].operation - 1].op == Op::kClose;
    }
    if (!only_closes_left) {
      EXPECT_TRUE(outcome.code != 0 || outcome.output != clean.output);
    }
    expect_own_ending(outcome);
  }
  // What only a failure makes the platform call is reached too.
  for (Call reached : {Call::kLstat, Call::kReadlink}) {
    EXPECT_EQ(failed.count(reached), 1u) << call_name(reached) << " never failed";
  }
}

// The fuzz target of whole runs works on files in memory; it is only as
// good as that platform's likeness to real files.
TEST_P(FaultSweep, InMemoryFilesGiveTheSameRunAsRealFiles) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir dir;
  const SweepOutcome real = run_sweep_case(dir, input, 0, Fault::kNone);

  MemoryPlatform memory;
  const SweepOutcome in_memory =
      run_sweep_case_in_memory(memory, input, 0, Fault::kNone);
  EXPECT_EQ(in_memory.code, real.code);
  EXPECT_EQ(in_memory.output, real.output);
  EXPECT_TRUE(in_memory.dictionary == real.dictionary);
  EXPECT_TRUE(in_memory.backup == real.backup);
  EXPECT_EQ(in_memory.list_kept, real.list_kept);
  EXPECT_EQ(memory.open_handles(), 0);
  ASSERT_EQ(in_memory.log.size(), real.log.size());
  for (size_t i = 0; i < real.log.size(); ++i) {
    const OpRecord& got = in_memory.log[i];
    const OpRecord& want = real.log[i];
    EXPECT_TRUE(got.op == want.op && got.name == want.name &&
                got.handle == want.handle && got.result == want.result &&
                got.opened_by == want.opened_by &&
                got.position == want.position)
        << "operation " << i + 1 << ": " << op_name(got.op) << " " << got.name
        << " at " << got.position << " gave " << got.result
        << ", on real files " << op_name(want.op) << " " << want.name << " at "
        << want.position << " gave " << want.result;
  }
}

// Each operation failing in each way on the in-memory files, and then the
// power failing, with any part of what was not flushed written back: the
// restore advice, where the run gave it, names a whole backup; a damaged
// KALDER.DIC has one beside it; a run that reported success leaves the new
// dictionary; the list goes only with it.
TEST_P(FaultSweep, EveryFailureFollowedByAPowerLossLosesNothing) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir dir;
  const SweepOutcome real = run_sweep_case(dir, input, 0, Fault::kNone);
  ASSERT_EQ(real.code, 0) << real.output;
  const std::string& expected = real.dictionary;
  MemoryPlatform clean_memory;
  const std::vector<OpRecord> log =
      run_sweep_case_in_memory(clean_memory, input, 0, Fault::kNone).log;
  int runs = 0;
  int states = 0;
  int advised = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    for (Fault fault : faults_of(log[i].op)) {
      ++runs;
      MemoryPlatform memory;
      const SweepOutcome outcome = run_sweep_case_in_memory(
          memory, input, static_cast<int>(i) + 1, fault);
      const bool advice = contains(outcome.output, kRestore);
      advised += advice ? 1 : 0;
      const std::string when = "operation " + std::to_string(i + 1) + ": " +
                               op_name(log[i].op) + " " + log[i].name + ", " +
                               fault_name(fault) + ", code " +
                               std::to_string(outcome.code) + "; then the power";
      states += lose_power_every_way(
          memory, when, [&](MemoryPlatform& after, const WrittenBack&) {
            const std::string dictionary = after.contents("KALDER.DIC");
            const std::string backup = after.contents("VESKOR.BAK");
            if (advice) {
              EXPECT_TRUE(backup == input.dictionary)
                  << "the restore advice names a backup that is not whole";
            }
            if (dictionary != input.dictionary && dictionary != expected) {
              EXPECT_TRUE(backup == input.dictionary)
                  << "KALDER.DIC is damaged and VESKOR.BAK is not the old "
                     "dictionary";
            }
            if (outcome.code == 0) {
              EXPECT_TRUE(dictionary == expected)
                  << "the run reported success and the power took the new "
                     "dictionary";
            }
            if (!after.exists("KALDER.ADD")) {
              EXPECT_EQ(outcome.code, 0);
              EXPECT_TRUE(dictionary == expected);
            } else {
              EXPECT_TRUE(after.contents("KALDER.ADD") == input.list);
            }
          });
    }
  }
  std::cout << "fault and power-loss sweep "
            << (GetParam() == SweepKind::kSpread ? "spread" : "header grows")
            << ": " << runs << " injected runs, " << advised
            << " of them with the restore advice, " << states
            << " states after the power loss\n";
  RecordProperty("failure_power_loss_states", states);
}

// The restore: whatever single operation fails, the backup stays as it
// was and KALDER.DIC is the old one, or the backup whole, or the restore
// says that it could not write it whole (and only with exit code 9).
const RestoreStart kRestoreStarts[] = {RestoreStart::kDamaged,
                                       RestoreStart::kMissing};

void expect_restore_outcome(const RestoreInput& input,
                            const SweepOutcome& outcome) {
  const bool told = contains(outcome.output, kRestoreUnwritten);
  EXPECT_EQ(restore_problem(input, outcome, told), "") << outcome.output;
  EXPECT_EQ(told, outcome.code == 9) << outcome.output;
}

TEST_P(FaultSweep, RestoreWithEveryOperationFailingInEveryWayLosesNothing) {
  const SweepInput& sweep = sweep_input(GetParam());
  for (RestoreStart start : kRestoreStarts) {
    SCOPED_TRACE(restore_start_name(start));
    const RestoreInput input = restore_input(sweep, start);
    TempDir clean_dir;
    const SweepOutcome clean = run_restore_case(clean_dir, input, 0, Fault::kNone);
    ASSERT_EQ(clean.code, 0) << clean.output;
    ASSERT_EQ(restore_problem(input, clean, false), "");
    const std::vector<OpRecord>& log = clean.log;
    // The rewrite: under the updaters' lock taken before it, the window
    // lock taken exclusive just before KALDER.DIC is emptied; the blocks
    // written and flushed before the header goes in front of them, and
    // the window let go only after that was flushed (with the directory
    // entry, when the restore made the file).
    const int emptied = find_op(log, Op::kTruncate, "KALDER.DIC");
    ASSERT_GT(emptied, 0);
    EXPECT_GE(find_last_op(log, Op::kLock, "KALDER.DIC", emptied), 0);
    EXPECT_GE(find_last_op(log, Op::kLockWindow, "KALDER.DIC", emptied),
              emptied - 2);
    const int blocks_flushed = find_op(log, Op::kFlush, "KALDER.DIC", emptied);
    const int header_written = find_last_op(
        log, Op::kWrite, "KALDER.DIC", static_cast<int>(log.size()));
    const int flushed = find_op(log, Op::kFlush, "KALDER.DIC", header_written);
    EXPECT_EQ(log[header_written].position, 0);
    for (int i = emptied; i < blocks_flushed; ++i) {
      EXPECT_TRUE(log[i].op != Op::kWrite || log[i].position > 0)
          << "operation " << i + 1 << " wrote the header before the blocks";
    }
    EXPECT_LT(blocks_flushed, header_written);
    EXPECT_GT(flushed, header_written);
    EXPECT_GT(find_op(log, Op::kUnlockWindow, "KALDER.DIC"), flushed);
    if (start == RestoreStart::kMissing) {
      const int made = find_op(log, Op::kOpenWriteKeep, "KALDER.DIC");
      EXPECT_GT(made, find_op(log, Op::kRead, "C:VESKOR.BAK"));
      EXPECT_GT(find_op(log, Op::kFlushDirectory, "KALDER.DIC", flushed),
                flushed);
    }

    int injected = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      for (Fault fault : faults_of(log[i].op)) {
        SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " +
                     op_name(log[i].op) + " " + log[i].name + ", " +
                     fault_name(fault));
        TempDir dir;
        expect_restore_outcome(
            input, run_restore_case(dir, input, static_cast<int>(i) + 1, fault));
        ++injected;
      }
    }
    const int operations = static_cast<int>(log.size());
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE("every operation from " + std::to_string(k) + " on fails");
      TempDir dir;
      expect_restore_outcome(input, run_restore_case_failing_from(dir, input, k));
    }
    std::cout << "restore fault sweep " << restore_start_name(start) << ": "
              << operations << " operations, " << injected
              << " injected runs\n";
  }
}

// The file calls beneath the platform failing in turn, and every call from
// some point on: a short or refused call, or a copy that stops early,
// changes nothing.
TEST_P(FaultSweep, RestoreWithEveryFileCallFailingInEveryWayLosesNothing) {
  const SweepInput& sweep = sweep_input(GetParam());
  for (RestoreStart start : kRestoreStarts) {
    SCOPED_TRACE(restore_start_name(start));
    const RestoreInput input = restore_input(sweep, start);
    TempDir clean_dir;
    const SweepOutcome clean =
        run_restore_case_failing_call(clean_dir, input, 0, CallFault::kNone);
    ASSERT_EQ(clean.code, 0) << clean.output;
    const int calls = static_cast<int>(clean.calls.size());
    for (int k = 1; k <= calls; ++k) {
      const CallRecord& call = clean.calls[k - 1];
      for (CallFault fault : call_faults_of(call.call)) {
        SCOPED_TRACE("file call " + std::to_string(k) + " of " +
                     std::to_string(calls) + ": " + call_name(call.call) +
                     ", " + call_fault_name(fault));
        TempDir dir;
        const SweepOutcome outcome =
            run_restore_case_failing_call(dir, input, k, fault);
        expect_restore_outcome(input, outcome);
        if (fault == CallFault::kShort || fault == CallFault::kRefused ||
            fault == CallFault::kNothing) {
          EXPECT_EQ(outcome.code, 0);
          EXPECT_EQ(outcome.output, clean.output);
        }
      }
    }
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE("every file call from " + std::to_string(k) + " of " +
                   std::to_string(calls) + " on fails");
      TempDir dir;
      expect_restore_outcome(input,
                             run_restore_case_calls_failing_from(dir, input, k));
    }
  }
}

// Each operation failing on the in-memory files, then the power failing
// with any part of what was not flushed written back: KALDER.DIC is the
// old one or the backup, or the backup is whole to restore again and the
// next run names it.
TEST_P(FaultSweep, RestoreFailureFollowedByAPowerLossLosesNothing) {
  const SweepInput& sweep = sweep_input(GetParam());
  for (RestoreStart start : kRestoreStarts) {
    SCOPED_TRACE(restore_start_name(start));
    const RestoreInput input = restore_input(sweep, start);
    MemoryPlatform clean_memory;
    const std::vector<OpRecord> log =
        run_restore_case_in_memory(clean_memory, input, 0, Fault::kNone).log;
    int states = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      for (Fault fault : faults_of(log[i].op)) {
        MemoryPlatform memory;
        const SweepOutcome outcome = run_restore_case_in_memory(
            memory, input, static_cast<int>(i) + 1, fault);
        const std::string when =
            "operation " + std::to_string(i + 1) + ": " + op_name(log[i].op) +
            " " + log[i].name + ", " + fault_name(fault) + ", code " +
            std::to_string(outcome.code) + "; then the power";
        states += lose_power_every_way(
            memory, when, [&](MemoryPlatform& after, const WrittenBack&) {
              SweepOutcome left = outcome;
              collect_files(after, left);
              EXPECT_EQ(restore_problem(input, left, true), "");
              if (!restore_left_old(input, left) &&
                  left.dictionary != input.backup) {
                MemoryPlatform again = after;
                const SweepOutcome second = run_restore_again_in_memory(again);
                EXPECT_EQ(second.code, 0) << second.output;
                EXPECT_TRUE(second.dictionary == input.backup);
              }
            });
      }
    }
    std::cout << "restore fault and power-loss sweep "
              << restore_start_name(start) << ": " << states
              << " states after the power loss\n";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, FaultSweep,
    ::testing::Values(SweepKind::kSpread, SweepKind::kHeaderGrows),
    [](const ::testing::TestParamInfo<SweepKind>& kind) {
      return sweep_kind_name(kind.param);
    });

}  // namespace
}  // namespace dorvant::testing
