// Every failure that ends a run, driven in process through the platform:
// the exit code, the closing messages, the cause line on the error channel
// and the state of the three files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/op_role.h"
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
  std::string errors;      // the error channel
  std::string dictionary;  // KALDER.DIC afterwards
  std::string backup;      // VESKOR.BAK afterwards ("" if none)
  bool backup_made;
  bool list_kept;
  std::vector<OpRecord> log;
};

// What a run starts from, beside the operation that fails.
struct Start {
  std::string typed = "c\nn\n";
  std::string dictionary = sample_dictionary();
  std::string list = "A cat\n";
  int error = 0;  // the failure's error number (0: the fault's own)
  // Drive letters, each with a directory below the run's ("" for the
  // run's own directory).
  std::vector<std::pair<char, std::string>> drives;
};

// Where a failure's cause line names a file: the run's directory.
constexpr char kDirMark[] = "<dir>";

Outcome run_once(int fail_at, Fault fault, const Start& setup = Start{}) {
  TempDir dir;
  dir.write("KALDER.DIC", setup.dictionary);
  dir.write("KALDER.ADD", setup.list);
  DriveMap drives;
  for (const auto& [letter, sub] : setup.drives) {
    drives.set(letter, sub.empty() ? dir.path() : dir.path() + "/" + sub);
  }
  PosixPlatform posix(drives, dir.path());
  FaultPlatform platform(posix);
  platform.fail_at(fail_at, fault, setup.error);
  ScriptConsole console(setup.typed);
  Outcome outcome;
  outcome.code = run_update(platform, console);
  outcome.output = console.output();
  outcome.errors = console.errors();
  for (size_t at; (at = outcome.errors.find(dir.path())) != std::string::npos;) {
    outcome.errors.replace(at, dir.path().size(), kDirMark);
  }
  outcome.dictionary = dir.read("KALDER.DIC");
  outcome.backup = dir.read("VESKOR.BAK");
  outcome.backup_made = dir.exists("VESKOR.BAK");
  outcome.list_kept = dir.exists("KALDER.ADD");
  outcome.log = platform.log();
  return outcome;
}

// The operation that plays role in a clean run from setup.
int operation_number(const OpRole& role, const Start& setup = Start{}) {
  const int number =
      operation_number(run_once(0, Fault::kNone, setup).log, role);
  EXPECT_GT(number, 0) << "no operation is " << role.describe();
  return number;
}

Outcome run_failing(const OpRole& role, Fault fault,
                    const Start& setup = Start{}) {
  return run_once(operation_number(role, setup), fault, setup);
}

// Where block 1 of the sample dictionary ("cat", which "A cat" edits)
// begins: after the header of 20 bytes and block 0 of 8.
constexpr int64_t kBlock1 = 28;

TEST(RunFailures, CleanRunReproducesTheDictionary) {
  Outcome outcome = run_once(0, Fault::kNone);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.dictionary, sample_dictionary());
  EXPECT_EQ(outcome.backup, sample_dictionary());
  EXPECT_TRUE(outcome.list_kept);
  EXPECT_EQ(outcome.errors, "");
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
  for (int nth : {1, 2}) {
    Outcome outcome =
        run_failing(role(Op::kAllocate).number(nth), Fault::kFail);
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

// Each step of claiming the backup, up to its emptying, ends the run with
// code 2 before a byte of it is written.
TEST(RunFailures, BackupThatCannotBeClaimedEndsWithCodeTwo) {
  struct Case { Op op; bool created; } const cases[] = {
      {Op::kOpenWriteKeep, false},
      {Op::kIdentify, true},
      {Op::kLock, true},
      {Op::kTruncate, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(op_name(c.op));
    Outcome outcome = run_failing({c.op, "C:VESKOR.BAK"}, Fault::kFail);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(ends_with(outcome.output,
                          "\n\n*** Cannot open file C:VESKOR.BAK ... Check drive."))
        << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup_made, c.created);
    EXPECT_EQ(outcome.backup, "");
    EXPECT_TRUE(outcome.list_kept);
    for (const OpRecord& record : outcome.log) {
      EXPECT_FALSE(record.name == "C:VESKOR.BAK" &&
                   (record.op == Op::kWrite || record.op == Op::kCopy))
          << "the backup was written";
    }
  }
}

TEST(RunFailures, BackupWriteFailuresEndWithCodeFour) {
  struct Case { OpRole target; Fault fault; bool full; } cases[] = {
      // A copy fails on a read of the dictionary or a write of the backup.
      {{Op::kCopy, "C:VESKOR.BAK"}, Fault::kFail, false},
      {{Op::kCopy, "C:VESKOR.BAK"}, Fault::kDiskFull, true},
      {{Op::kFlush, "C:VESKOR.BAK"}, Fault::kFail, false},
      {{Op::kFlushDirectory, "C:VESKOR.BAK"}, Fault::kFail, false},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_failing(c.target, c.fault);
    SCOPED_TRACE(c.target.describe() + " " + fault_name(c.fault));
    EXPECT_EQ(outcome.code, 4);
    EXPECT_TRUE(ends_with(outcome.output, c.full ? kCannotBackUp + kNoRoom : kCannotBackUp))
        << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

// The backup is whole by then; KALDER.DIC has not been emptied.
TEST(RunFailures, RebuildFilesThatCannotBeOpenedEndWithCodesFiveAndSix) {
  struct Case { OpRole target; int code; std::string tail; } cases[] = {
      {role(Op::kOpenRead, "C:VESKOR.BAK"), 5,
       "\n\n*** Cannot open the C:VESKOR.BAK file just created."},
      {role(Op::kOpenWrite, "KALDER.DIC"), 6,
       "\n\n*** Cannot create new KALDER.DIC file." + kRestore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.describe());
    Outcome outcome = run_failing(c.target, Fault::kFail);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(ends_with(outcome.output, c.tail)) << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

TEST(RunFailures, RebuildFailuresEndWithCodeNineAndTheRestoreAdvice) {
  const OpRole new_write = role(Op::kWrite, "KALDER.DIC").written();
  const OpRole new_seek = role(Op::kSeek, "KALDER.DIC").written();
  const OpRole backup_read = role(Op::kRead, "C:VESKOR.BAK").read();
  struct Case { OpRole target; Fault fault; } cases[] = {
      {new_write.at(0), Fault::kFail},  // the placeholder header
      {new_write.at(0), Fault::kShort},
      {new_write.at(kBlock1), Fault::kDiskFull},  // the edited block
      {new_write.at(0).last(), Fault::kFail},     // the final header
      {new_seek, Fault::kFail},                   // before the placeholder
      {new_seek.at(0).last(), Fault::kFail},      // back to its start
      {backup_read.at(0), Fault::kFail},          // the header
      {backup_read.at(0), Fault::kShort},
      {backup_read.at(kBlock1), Fault::kFail},    // the edited block
      {role(Op::kFlush, "KALDER.DIC"), Fault::kFail},
      {role(Op::kClose, "KALDER.DIC").written(), Fault::kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.describe() + " " + fault_name(c.fault));
    Outcome outcome = run_failing(c.target, c.fault);
    EXPECT_EQ(outcome.code, 9);
    EXPECT_TRUE(ends_with(outcome.output, kProblem)) << outcome.output;
    EXPECT_EQ(outcome.output.find("successfully updated"), std::string::npos);
    EXPECT_EQ(outcome.backup, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

TEST(RunFailures, FailedListErasureKeepsCodeZero) {
  Start erase;
  erase.typed = "c\ny\n";
  Outcome outcome = run_failing({Op::kRemove, "KALDER.ADD"}, Fault::kFail, erase);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(ends_with(outcome.output, "\n*** Could not erase KALDER.ADD"));
  EXPECT_TRUE(outcome.list_kept);
}

// The fixed texts stay on standard output; one line on the error channel
// names the file as the system knows it, the operation and the reason.
TEST(RunFailures, CauseLineNamesTheFileTheOperationAndTheReason) {
  Start drive_b;
  drive_b.typed = "b\nn\n";
  drive_b.drives = {{'B', ""}};
  Start missing_dir = drive_b;
  missing_dir.drives = {{'B', "nope"}};
  Start unset_drive;
  unset_drive.typed = "q\n";
  Start erase;
  erase.typed = "c\ny\n";
  Start no_records;
  no_records.list = "x bad line\n";
  Start nothing_typed;
  nothing_typed.typed = "";
  Start unsound;
  unsound.dictionary = sample_dictionary();
  unsound.dictionary[0] = 0;  // block count 0
  unsound.dictionary[1] = 0;
  // Block 1 ("cat") holds at its byte 4 an entry with the fragment code
  // E5, which no table has; "cow" walks onto it.
  const std::string damaged_block = from_hex("00 63 61 74 01 6F E5");
  Start damaged;
  damaged.dictionary = make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                                        {2234, damaged_block},
                                        {5000, from_hex("00 67 6F")}});
  damaged.list = "A cow\n";
  const std::string damaged_at =
      std::to_string(damaged.dictionary.find(damaged_block));

  // The target of a row that makes nothing fail. (An OpRole built in
  // place inside the table, from "{}", makes g++ 12 at -O2 warn that its
  // file may be used uninitialized.)
  const OpRole no_target = role(Op::kAllocate);
  struct Case {
    const char* what;
    bool fails;     // whether target is made to fail
    OpRole target;
    Fault fault;
    int error;
    Start setup;
    int code;
    std::string tail;  // the end of standard output
    std::string line;  // the error channel, or how it starts ("": nothing)
  } cases[] = {
      // The fixed text says it all; the list's read, shorter than asked,
      // is no failure.
      {"no valid line", false, no_target, Fault::kNone, 0, no_records,
       8, "\n\n*** No records to process.", ""},
      {"nothing typed", false, no_target, Fault::kNone, 0,
       nothing_typed, 2, "standard input has ended.", ""},
      // Nor do the drives without a directory, looked at for backups.
      {"unsound header", false, no_target, Fault::kNone, 0, unsound, 1,
       "\n    Nothing has been changed.", ""},
      {"unreadable dictionary", true, role(Op::kOpenRead, "KALDER.DIC"),
       Fault::kFail, EACCES, Start{}, 1, kAdvice,
       "dorvant: cannot open '<dir>/KALDER.DIC': Permission denied\n"},
      {"unreadable list", true, role(Op::kOpenRead, "KALDER.ADD"), Fault::kFail,
       EACCES, Start{}, 1, "\n\n*** Cannot open the KALDER.ADD file" + kAdvice,
       "dorvant: cannot open '<dir>/KALDER.ADD': Permission denied\n"},
      {"dictionary unreadable after its open", true,
       role(Op::kRead, "KALDER.DIC"), Fault::kFail, EIO, Start{}, 1,
       "\n    Nothing has been changed.",
       "dorvant: cannot read '<dir>/KALDER.DIC': Input/output error\n"},
      {"list unreadable after its open", true, role(Op::kRead, "KALDER.ADD"),
       Fault::kFail, EISDIR, Start{}, 7,
       "\n\n*** Cannot read the KALDER.ADD file.",
       "dorvant: cannot read '<dir>/KALDER.ADD': Is a directory\n"},
      {"missing drive directory", false, no_target, Fault::kNone, 0,
       missing_dir, 2, "\n\n*** Cannot open file B:VESKOR.BAK ... Check drive.",
       "dorvant: cannot create '<dir>/nope/VESKOR.BAK' (drive B:): No such "
       "file or directory\n"},
      {"drive without a directory", false, no_target, Fault::kNone, 0,
       unset_drive, 2, "\n\n*** Cannot open file Q:VESKOR.BAK ... Check drive.",
       "dorvant: cannot create 'Q:VESKOR.BAK': drive Q: names no directory "
       "(DORVANT_DRIVE_Q is not set)\n"},
      {"read-only drive directory", true, role(Op::kOpenWriteKeep, "B:VESKOR.BAK"),
       Fault::kFail, EACCES, drive_b, 2,
       "\n\n*** Cannot open file B:VESKOR.BAK ... Check drive.",
       "dorvant: cannot create '<dir>/VESKOR.BAK' (drive B:): Permission "
       "denied\n"},
      {"full disk", true, role(Op::kCopy, "C:VESKOR.BAK"), Fault::kDiskFull, 0,
       Start{}, 4, kCannotBackUp + kNoRoom,
       "dorvant: cannot copy '<dir>/KALDER.DIC' to '<dir>/VESKOR.BAK' (drive "
       "C:): No space left on device\n"},
      // Written behind, the bytes find the disk full when they are flushed.
      {"full disk at the flush", true, role(Op::kFlush, "C:VESKOR.BAK"),
       Fault::kDiskFull, 0, Start{}, 4, kCannotBackUp + kNoRoom,
       "dorvant: cannot flush '<dir>/VESKOR.BAK' (drive C:) to the disk: No "
       "space left on device\n"},
      {"backup not readable again", true, role(Op::kOpenRead, "C:VESKOR.BAK"),
       Fault::kFail, EACCES, Start{}, 5,
       "\n\n*** Cannot open the C:VESKOR.BAK file just created.",
       "dorvant: cannot open '<dir>/VESKOR.BAK' (drive C:): Permission "
       "denied\n"},
      {"dictionary not writable", true, role(Op::kOpenWrite, "KALDER.DIC"),
       Fault::kFail, EROFS, Start{}, 6, kRestore,
       "dorvant: cannot create '<dir>/KALDER.DIC': Read-only file system\n"},
      {"full disk in the rebuild", true,
       role(Op::kWrite, "KALDER.DIC").written().at(kBlock1), Fault::kDiskFull,
       0, Start{}, 9, kProblem,
       "dorvant: cannot write '<dir>/KALDER.DIC': No space left on device\n"},
      {"rebuild flush", true, role(Op::kFlush, "KALDER.DIC"), Fault::kFail, 0,
       Start{}, 9, kProblem,
       "dorvant: cannot flush '<dir>/KALDER.DIC' to the disk: Input/output "
       "error\n"},
      {"backup shorter than its header", true,
       role(Op::kRead, "C:VESKOR.BAK").read(), Fault::kShort, 0, Start{}, 9,
       kProblem,
       "dorvant: cannot read '<dir>/VESKOR.BAK' (drive C:): the file ended "
       "after "},
      {"damaged block", false, no_target, Fault::kNone, 0, damaged, 9,
       kProblem,
       "dorvant: block 1 of the dictionary, which begins at byte " +
           damaged_at + " of '<dir>/VESKOR.BAK', is damaged (kalder -d "
           "'<dir>/VESKOR.BAK' check names the fault)\n"},
      {"list not erased", true, role(Op::kRemove, "KALDER.ADD"), Fault::kFail,
       EACCES, erase, 0, "\n*** Could not erase KALDER.ADD",
       "dorvant: cannot remove '<dir>/KALDER.ADD': Permission denied\n"},
      {"no memory", true, role(Op::kAllocate), Fault::kFail, 0, Start{}, 3,
       "\n    There is insufficient memory available to run.",
       "dorvant: cannot allocate 15000 bytes of memory: not enough memory\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup.error = c.error;
    const int fail_at = c.fails ? operation_number(c.target, c.setup) : 0;
    Outcome outcome = run_once(fail_at, c.fault, c.setup);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(ends_with(outcome.output, c.tail)) << outcome.output;
    if (c.line.empty()) {
      EXPECT_EQ(outcome.errors, "");
      continue;
    }
    EXPECT_EQ(outcome.errors.rfind(c.line, 0), 0u) << outcome.errors;
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1)
        << outcome.errors;
  }
}

// Whichever operation of a run fails, a run that it ends names that
// operation's file on the error channel, in one line; a run that it does
// not end says nothing there, unless the erasure of the list failed.
TEST(RunFailures, EveryFailureThatEndsARunIsNamedOnTheErrorChannel) {
  Start erase;
  erase.typed = "c\ny\n";
  const Outcome clean = run_once(0, Fault::kNone, erase);
  ASSERT_EQ(clean.code, 0);
  for (size_t k = 1; k <= clean.log.size(); ++k) {
    const OpRecord& op = clean.log[k - 1];
    for (Fault fault : {Fault::kFail, Fault::kDiskFull}) {
      SCOPED_TRACE(std::to_string(k) + " " + op_name(op.op) + " " + op.name +
                   " " + fault_name(fault));
      Outcome outcome = run_once(static_cast<int>(k), fault, erase);
      if (outcome.code == 0 && op.op != Op::kRemove) {
        EXPECT_EQ(outcome.errors, "");
        continue;
      }
      EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1)
          << outcome.errors;
      EXPECT_EQ(outcome.errors.rfind("dorvant: cannot ", 0), 0u) << outcome.errors;
      if (op.name.empty()) continue;  // an allocation: no file to name
      // The file as the platform names it: below the run's directory.
      const std::string file =
          op.name.size() > 2 && op.name[1] == ':' ? op.name.substr(2) : op.name;
      EXPECT_TRUE(contains(outcome.errors, std::string(kDirMark) + "/" + file))
          << outcome.errors;
    }
  }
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
    const auto start = [](MemoryPlatform& memory) {
      memory.files()["KALDER.DIC"] = sample_dictionary();
      memory.files()["KALDER.ADD"] = "A cat\n";
    };
    std::vector<OpRecord> clean_log;
    {
      MemoryPlatform memory;
      start(memory);
      FaultPlatform platform(memory);
      ScriptConsole console("c\ny\n");
      ASSERT_EQ(run_update(platform, console), 0);
      clean_log = platform.log();
    }
    // The signal comes as KALDER.DIC is emptied; the write that fails is
    // the first of the new dictionary.
    const int emptied =
        operation_number(clean_log, role(Op::kOpenWrite, "KALDER.DIC"));
    const int written =
        operation_number(clean_log, role(Op::kWrite, "KALDER.DIC"));
    ASSERT_GT(emptied, 0);
    ASSERT_GT(written, emptied);
    MemoryPlatform memory;
    start(memory);
    FaultPlatform platform(memory);
    if (c.write_fails) platform.fail_at(written, Fault::kFail);
    platform.on_operation([&](int k, Op) {
      if (k == emptied) memory.raise_signal(SIGINT);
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

// When the backup's permission bits cannot be set, an older backup that
// shows more than the dictionary is refused before it is emptied; one that
// shows no more is used as it is. A new backup needs no change of bits:
// it is made with the dictionary's, less the umask's.
TEST(RunFailures, BackupWhoseBitsCannotBeSetIsUsedOnlyIfNoWider) {
  struct Case {
    mode_t dictionary;
    mode_t old_backup;  // 0: none
    mode_t umask_bits;
    int code;
    mode_t expected;  // the backup's bits afterwards
  } const cases[] = {
      {0600, 0666, 022, 2, 0666}, {0640, 0644, 022, 2, 0644},
      {0644, 0600, 022, 0, 0600}, {0640, 0640, 022, 0, 0640},
      {0600, 0, 022, 0, 0600},    {0644, 0, 022, 0, 0644},
      {0644, 0, 077, 0, 0600},    {0600, 0, 077, 0, 0600},
  };
  const mode_t umask_before = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE("dictionary " + std::to_string(c.dictionary) + ", backup " +
                 std::to_string(c.old_backup) + ", umask " +
                 std::to_string(c.umask_bits));
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", "A cat\n");
    ASSERT_EQ(::chmod(dir.file("KALDER.DIC").c_str(), c.dictionary), 0);
    if (c.old_backup != 0) {
      dir.write("VESKOR.BAK", "older");
      ASSERT_EQ(::chmod(dir.file("VESKOR.BAK").c_str(), c.old_backup), 0);
    }
    PosixPlatform posix(DriveMap{}, dir.path());
    FaultPlatform platform(posix);
    platform.on_operation([&platform](int k, Op op) {
      if (op == Op::kSetPermissions) platform.fail_at(k, Fault::kFail);
    });
    ScriptConsole console("c\nn\n");
    ::umask(c.umask_bits);
    EXPECT_EQ(run_update(platform, console), c.code);
    ::umask(022);
    struct stat info;
    ASSERT_EQ(::stat(dir.file("VESKOR.BAK").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.expected);
    if (c.code == 2) {
      EXPECT_TRUE(ends_with(console.output(),
                            "\n\n*** Cannot open file C:VESKOR.BAK ... Check drive."));
      EXPECT_EQ(dir.read("VESKOR.BAK"), "older");
      EXPECT_EQ(dir.read("KALDER.DIC"), sample_dictionary());
    } else {
      EXPECT_EQ(dir.read("VESKOR.BAK"), sample_dictionary());
    }
  }
  ::umask(umask_before);
}

}  // namespace
}  // namespace dorvant::testing
