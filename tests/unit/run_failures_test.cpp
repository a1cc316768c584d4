// Every failure that ends a run, driven in process through the platform:
// the exit code, the closing messages and the state of the three files.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

std::string sample_dictionary() {
  return make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                          {2234, from_hex("00 63 61 74")},
                          {5000, from_hex("00 67 6F")}});
}

struct Outcome {
  int code;
  std::string output;
  std::string dictionary;  // KALDER.DIC afterwards
  std::string backup;      // VESKOR.BAK afterwards ("" if none)
  bool backup_made;
  bool list_kept;
  std::vector<OpRecord> log;
};

// Picks the operation to fail from the log of a clean run: the index of
// the nth operation (from 0) that matches.
struct Target {
  Op op;
  std::string name;  // "" for any file
  int nth = 0;
};

Outcome run_once(int fail_at, Fault fault, const std::string& typed = "c\nn\n") {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", "A cat\n");
  PosixPlatform posix(DriveMap{}, dir.path());
  FaultPlatform platform(posix);
  platform.fail_at(fail_at, fault);
  ScriptConsole console(typed);
  Outcome outcome;
  outcome.code = run_update(platform, console);
  outcome.output = console.output();
  outcome.dictionary = dir.read("KALDER.DIC");
  outcome.backup = dir.read("VESKOR.BAK");
  outcome.backup_made = dir.exists("VESKOR.BAK");
  outcome.list_kept = dir.exists("KALDER.ADD");
  outcome.log = platform.log();
  return outcome;
}

int operation_number(const Target& target, const std::string& typed = "c\nn\n") {
  Outcome clean = run_once(0, Fault::kNone, typed);
  int seen = 0;
  for (size_t i = 0; i < clean.log.size(); ++i) {
    const OpRecord& record = clean.log[i];
    if (record.op != target.op) continue;
    if (!target.name.empty() && record.name != target.name) continue;
    if (seen++ == target.nth) return static_cast<int>(i) + 1;
  }
  ADD_FAILURE() << "no operation " << op_name(target.op) << " " << target.name;
  return 0;
}

Outcome run_failing(const Target& target, Fault fault) {
  return run_once(operation_number(target), fault);
}

TEST(RunFailures, CleanRunReproducesTheDictionary) {
  Outcome outcome = run_once(0, Fault::kNone);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.dictionary, sample_dictionary());
  EXPECT_EQ(outcome.backup, sample_dictionary());
  EXPECT_TRUE(outcome.list_kept);
}

TEST(RunFailures, BackupIsOnTheDiskBeforeTheDictionaryIsEmptied) {
  Outcome outcome = run_once(0, Fault::kNone);
  auto first = [&](Op op, const std::string& name) {
    for (size_t i = 0; i < outcome.log.size(); ++i) {
      if (outcome.log[i].op == op && outcome.log[i].name == name) return i;
    }
    ADD_FAILURE() << op_name(op) << " " << name << " not done";
    return outcome.log.size();
  };
  size_t emptied = first(Op::kOpenWrite, "KALDER.DIC");
  EXPECT_LT(first(Op::kFlush, "C:VESKOR.BAK"), emptied);
  EXPECT_LT(first(Op::kFlushDirectory, "C:VESKOR.BAK"), emptied);
  // The new dictionary is flushed after its last write.
  size_t flushed = first(Op::kFlush, "KALDER.DIC");
  for (size_t i = emptied; i < outcome.log.size(); ++i) {
    if (outcome.log[i].op == Op::kWrite) {
      EXPECT_LT(i, flushed);
    }
  }
}

TEST(RunFailures, OpenFailuresEndWithCodeOne) {
  const std::string advice =
      "\nDORVANT assumes you are in the directory with the files:\n"
      "       KALDER.DIC\n       KALDER.ADD";
  struct Case { const char* file; const char* message; } cases[] = {
      {"KALDER.DIC", "\n\n*** Cannot open the KALDER.DIC file"},
      {"KALDER.ADD", "\n\n*** Cannot open the KALDER.ADD file"},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_failing({Op::kOpenRead, c.file}, Fault::kFail);
    EXPECT_EQ(outcome.code, 1) << c.file;
    EXPECT_EQ(outcome.output, std::string("DORVANT") + c.message + advice)
        << c.file;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_FALSE(outcome.backup_made);
    EXPECT_TRUE(outcome.list_kept);
  }
}

TEST(RunFailures, UnreadableDictionaryHeaderEndsWithCodeOne) {
  for (Op op : {Op::kRead, Op::kSize, Op::kSeek}) {
    Outcome outcome = run_failing({op, "KALDER.DIC"}, Fault::kFail);
    SCOPED_TRACE(op_name(op));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(ends_with(outcome.output,
                          "\n\n*** KALDER.DIC is not a sound dictionary: the file "
                          "cannot be read.\n    Nothing has been changed."))
        << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_FALSE(outcome.backup_made);
  }
}

TEST(RunFailures, NoMemoryEndsWithCodeThreeBeforeAnyFileIsOpened) {
  for (int nth : {0, 1}) {
    Outcome outcome = run_failing({Op::kAllocate, "", nth}, Fault::kFail);
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(outcome.output,
              "DORVANT\n\n*** DORVANT requires 128K available memory."
              "\n    There is insufficient memory available to run.");
    // Both requests were made; no file was looked at.
    for (const OpRecord& record : outcome.log) {
      EXPECT_EQ(record.op, Op::kAllocate);
    }
    EXPECT_EQ(outcome.log.size(), 2u);
  }
}

TEST(RunFailures, BackupThatCannotBeCreatedEndsWithCodeTwo) {
  Outcome outcome = run_failing({Op::kOpenWriteKeep, "C:VESKOR.BAK"}, Fault::kFail);
  EXPECT_EQ(outcome.code, 2);
  EXPECT_TRUE(ends_with(outcome.output,
                        "\n\n*** Cannot open file C:VESKOR.BAK ... Check drive."));
  EXPECT_EQ(outcome.dictionary, sample_dictionary());
  EXPECT_FALSE(outcome.backup_made);
  EXPECT_TRUE(outcome.list_kept);
}

TEST(RunFailures, BackupWriteFailuresEndWithCodeFour) {
  struct Case { Target target; Fault fault; bool full; } cases[] = {
      // A copy fails on a read of the dictionary or a write of the backup.
      {{Op::kCopy, "C:VESKOR.BAK"}, Fault::kFail, false},
      {{Op::kCopy, "C:VESKOR.BAK"}, Fault::kDiskFull, true},
      {{Op::kFlush, "C:VESKOR.BAK"}, Fault::kFail, false},
      {{Op::kFlushDirectory, "C:VESKOR.BAK"}, Fault::kFail, false},
      {{Op::kClose, "C:VESKOR.BAK"}, Fault::kFail, false},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_failing(c.target, c.fault);
    SCOPED_TRACE(std::string(op_name(c.target.op)) + " " + fault_name(c.fault));
    EXPECT_EQ(outcome.code, 4);
    EXPECT_TRUE(ends_with(outcome.output, c.full ? kCannotBackUp + kNoRoom : kCannotBackUp))
        << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

// The backup is whole by then; KALDER.DIC has not been emptied.
TEST(RunFailures, RebuildFilesThatCannotBeOpenedEndWithCodesFiveAndSix) {
  struct Case { Target target; int code; std::string tail; } cases[] = {
      {{Op::kOpenRead, "C:VESKOR.BAK"}, 5,
       "\n\n*** Cannot open the C:VESKOR.BAK file just created."},
      {{Op::kOpenWrite, "KALDER.DIC"}, 6,
       "\n\n*** Cannot create new KALDER.DIC file." + kRestore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(op_name(c.target.op)) + " " + c.target.name);
    Outcome outcome = run_failing(c.target, Fault::kFail);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(ends_with(outcome.output, c.tail)) << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

TEST(RunFailures, RebuildFailuresEndWithCodeNineAndTheRestoreAdvice) {
  struct Case { Target target; Fault fault; } cases[] = {
      {{Op::kWrite, "KALDER.DIC", 0}, Fault::kFail},      // the placeholder header
      {{Op::kWrite, "KALDER.DIC", 0}, Fault::kShort},
      {{Op::kWrite, "KALDER.DIC", 1}, Fault::kDiskFull},  // the blocks
      {{Op::kWrite, "KALDER.DIC", 2}, Fault::kFail},      // the final header
      {{Op::kSeek, "KALDER.DIC", 2}, Fault::kFail},       // before the placeholder
      {{Op::kSeek, "KALDER.DIC", 3}, Fault::kFail},       // back to its start
      {{Op::kRead, "C:VESKOR.BAK", 0}, Fault::kFail},     // the header
      {{Op::kRead, "C:VESKOR.BAK", 0}, Fault::kShort},
      {{Op::kRead, "C:VESKOR.BAK", 6}, Fault::kFail},     // the blocks
      {{Op::kFlush, "KALDER.DIC"}, Fault::kFail},
      {{Op::kClose, "KALDER.DIC", 1}, Fault::kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(op_name(c.target.op)) + " " + c.target.name + " #" +
                 std::to_string(c.target.nth) + " " + fault_name(c.fault));
    Outcome outcome = run_failing(c.target, c.fault);
    EXPECT_EQ(outcome.code, 9);
    EXPECT_TRUE(ends_with(outcome.output, kProblem)) << outcome.output;
    EXPECT_EQ(outcome.output.find("successfully updated"), std::string::npos);
    EXPECT_EQ(outcome.backup, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

TEST(RunFailures, FailedListErasureKeepsCodeZero) {
  Outcome outcome = run_once(operation_number({Op::kRemove, "KALDER.ADD"}, "c\ny\n"),
                             Fault::kFail, "c\ny\n");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(ends_with(outcome.output, "\n*** Could not erase KALDER.ADD"));
  EXPECT_TRUE(outcome.list_kept);
}

// A stop signal that comes while KALDER.DIC is rebuilt waits until the new
// dictionary is closed; a failure of the rebuild meanwhile ends the run with
// its own code and advice.
TEST(RunFailures, StopSignalDuringTheRebuildWaitsForTheNewDictionary) {
  struct Case {
    bool write_fails;
    int code;
    std::string tail;
  } const cases[] = {
      {false, 128 + SIGINT, kRebuiltBeforeStop},
      {true, 9, kProblem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write_fails ? "a write fails" : "no failure");
    MemoryPlatform memory;
    memory.files()["KALDER.DIC"] = sample_dictionary();
    memory.files()["KALDER.ADD"] = "A cat\n";
    FaultPlatform platform(memory);
    int opens_for_writing = 0;
    bool raised = false;
    platform.on_operation([&](int k, Op op) {
      // The second open for writing empties KALDER.DIC.
      if (op == Op::kOpenWrite && ++opens_for_writing == 2) {
        memory.raise_signal(SIGINT);
        raised = true;
      } else if (raised && op == Op::kWrite && c.write_fails) {
        platform.fail_at(k, Fault::kFail);
        raised = false;
      }
    });
    ScriptConsole console("c\ny\n");
    EXPECT_EQ(run_update(platform, console), c.code);
    EXPECT_TRUE(ends_with(console.output(), c.tail)) << console.output();
    EXPECT_FALSE(contains(console.output(), kSuccess));
    EXPECT_TRUE(memory.exists("KALDER.ADD"));
    EXPECT_EQ(memory.contents("VESKOR.BAK"), sample_dictionary());
    EXPECT_EQ(memory.open_handles(), 0);
  }
}

}  // namespace
}  // namespace dorvant::testing
