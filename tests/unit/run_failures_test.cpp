// Every failure that ends a run, driven in process through the platform:
// the exit code, the closing messages, the cause line on the error channel
// and the state of the three files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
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
  std::vector<std::string> names;  // the files in the directory afterwards
};

// Whether a new backup under its temporary name was left behind.
bool temporary_left(const Outcome& outcome) {
  for (const std::string& name : outcome.names) {
    if (name.rfind("VESKOR.BAK.new-", 0) == 0) return true;
  }
  return false;
}

// What a run starts from, beside the operation that fails.
struct Start {
  std::string typed = "c\nn\n";
  std::string dictionary = sample_dictionary();
  std::string list = "A cat\n";
  std::string older_backup;  // VESKOR.BAK before the run ("": none)
  int error = 0;  // the failure's error number (0: the fault's own)
  int also_failed = 0;  // an operation that fails besides (EIO; 0: none)
  // Drive letters, each with a directory below the run's ("" for the
  // run's own directory).
  std::vector<std::pair<char, std::string>> drives;
  RunOptions options;
  // The operation before which the C++ library runs out of memory (its
  // std::bad_alloc), counted as fail_at counts; 0: never.
  int out_of_memory_at = 0;
};

// Where a failure's cause line names a file: the run's directory.
constexpr char kDirMark[] = "<dir>";

Outcome run_once(int fail_at, Fault fault, const Start& setup = Start{}) {
  TempDir dir;
  dir.write("KALDER.DIC", setup.dictionary);
  dir.write("KALDER.ADD", setup.list);
  if (!setup.older_backup.empty()) dir.write("VESKOR.BAK", setup.older_backup);
  DriveMap drives;
  for (const auto& [letter, sub] : setup.drives) {
    drives.set(letter, sub.empty() ? dir.path() : dir.path() + "/" + sub);
  }
  PosixPlatform posix(drives, dir.path());
  FaultPlatform platform(posix);
  platform.fail_at(fail_at, fault, setup.error);
  platform.also_fail_at(setup.also_failed, Fault::kFail);
  if (setup.out_of_memory_at > 0) {
    platform.on_operation([&setup](int number, Op) {
      if (number == setup.out_of_memory_at) throw std::bad_alloc();
    });
  }
  ScriptConsole console(setup.typed);
  Outcome outcome;
  outcome.code = run_update(platform, console, setup.options);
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
  outcome.names = dir.names();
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

// A run from setup whose read of KALDER.DIC into memory, once the backup
// holds its bytes, fails at its first step (the dictionary's size): the
// rebuild then reads the backup once it is in place, and a failure there
// can be made to meet it.
Start reading_the_backup(Start setup = Start{}) {
  const std::vector<OpRecord> log = run_once(0, Fault::kNone, setup).log;
  size_t k = 0;
  while (k < log.size() && log[k].op != Op::kCopy) ++k;
  while (k < log.size() &&
         !(log[k].op == Op::kSize && log[k].name == "KALDER.DIC")) {
    ++k;
  }
  EXPECT_LT(k, log.size()) << "no size of KALDER.DIC after the copy";
  setup.also_failed = static_cast<int>(k) + 1;
  return setup;
}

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
  // The new backup is flushed under its own name, then given VESKOR.BAK,
  // and that directory entry flushed, before KALDER.DIC is emptied.
  size_t emptied = first(Op::kTruncate, "KALDER.DIC");
  const size_t renamed = first(Op::kRename, "C:VESKOR.BAK");
  EXPECT_LT(first(Op::kFlush, kNewBackup), renamed);
  EXPECT_LT(renamed, first(Op::kFlushDirectory, "C:VESKOR.BAK"));
  EXPECT_LT(first(Op::kFlushDirectory, "C:VESKOR.BAK"), emptied);
  // The disk starts writing the whole copy before the dictionary is read
  // into memory to be merged beside it, and before the flush waits for it.
  const size_t started = first(Op::kStartWriteBack, kNewBackup);
  const size_t copied = first(Op::kCopy, kNewBackup);
  for (size_t i = copied; i < outcome.log.size(); ++i) {
    const OpRecord& op = outcome.log[i];
    if (op.op == Op::kCopy && op.name == kNewBackup) {
      EXPECT_LT(i, started);
    }
    if (op.op == Op::kRead && op.name == "KALDER.DIC") {
      EXPECT_GT(i, started);
    }
  }
  EXPECT_LT(started, first(Op::kFlush, kNewBackup));
  // The new dictionary's blocks are written and flushed before its header
  // goes in front of them, and it is flushed again after that last write.
  const size_t blocks_flushed = first(Op::kFlush, "KALDER.DIC");
  size_t header_written = outcome.log.size();
  size_t flushed = outcome.log.size();
  for (size_t i = emptied; i < outcome.log.size(); ++i) {
    const OpRecord& op = outcome.log[i];
    if (op.name != "KALDER.DIC") continue;
    if (op.op == Op::kWrite) {
      EXPECT_EQ(header_written, outcome.log.size())
          << "operation " << i + 1 << " wrote after the header";
      if (op.position == 0) {
        header_written = i;
      } else {
        EXPECT_LT(i, blocks_flushed);
      }
    }
    if (op.op == Op::kFlush) flushed = i;
  }
  EXPECT_GT(header_written, blocks_flushed);
  EXPECT_LT(header_written, outcome.log.size());
  EXPECT_GT(flushed, header_written);
  EXPECT_LT(flushed, outcome.log.size());
}

TEST(RunFailures, OpenFailuresEndWithCodeOne) {
  const std::string advice =
      "\nDORVANT assumes you are in the directory with the files:\n"
      "       KALDER.DIC\n       KALDER.ADD";
  const std::string unwritable =
      "\n\n*** KALDER.DIC cannot be written, so it cannot be updated."
      "\n    Nothing has been changed.";
  // KALDER.DIC is opened for reading and writing at once: one that may not
  // be written is refused there, before any backup is made.
  struct Case {
    Op op;
    const char* file;
    int error;
    std::string message;
  } cases[] = {
      {Op::kOpenUpdate, "KALDER.DIC", EIO,
       "\n\n*** Cannot open the KALDER.DIC file" + advice},
      {Op::kOpenUpdate, "KALDER.DIC", EACCES, unwritable},
      {Op::kOpenUpdate, "KALDER.DIC", EROFS, unwritable},
      {Op::kOpenRead, "KALDER.ADD", EIO,
       "\n\n*** Cannot open the KALDER.ADD file" + advice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.error));
    Start setup;
    setup.error = c.error;
    Outcome outcome = run_failing({c.op, c.file}, Fault::kFail, setup);
    EXPECT_EQ(outcome.code, 1) << c.file;
    EXPECT_EQ(outcome.output, "DORVANT" + c.message) << c.file;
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
  for (int nth : {1, 2, 3}) {
    Outcome outcome =
        run_failing(role(Op::kAllocate).number(nth), Fault::kFail);
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(outcome.output,
              "DORVANT\n\n*** DORVANT requires 128K available memory."
              "\n    There is insufficient memory available to run.");
    // The two buffers and the image, which holds the source too, were all
    // asked for; no file was looked at.
    for (const OpRecord& record : outcome.log) {
      EXPECT_EQ(record.op, Op::kAllocate);
    }
    EXPECT_EQ(outcome.log.size(), 3u);
  }
}

// A want of memory that the C++ library meets anywhere in the run (a name,
// a message being made) ends it as a want of buffers does, with code 3 and
// the same lines: never with an uncaught exception. What it leaves is what
// a failure there leaves: no new backup half made, and KALDER.DIC put back
// once it was emptied.
TEST(RunFailures, WantOfMemoryAnywhereEndsWithCodeThree) {
  const std::string no_memory =
      "\n\n*** DORVANT requires 128K available memory."
      "\n    There is insufficient memory available to run.";
  struct Case { OpRole at; std::string tail; bool backup_whole; } cases[] = {
      {role(Op::kOpenRead, "KALDER.ADD"), no_memory, false},
      {role(Op::kCopy, kNewBackup), no_memory, false},
      {role(Op::kWrite, "KALDER.DIC").at(0), kPutBack + no_memory, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.describe());
    Start setup;
    setup.older_backup = "an older backup";
    setup.out_of_memory_at = operation_number(c.at, setup);
    Outcome outcome = run_once(0, Fault::kNone, setup);
    EXPECT_EQ(outcome.code, 3);
    EXPECT_TRUE(ends_with(outcome.output, c.tail)) << outcome.output;
    EXPECT_EQ(outcome.errors,
              "dorvant: cannot allocate memory: not enough memory\n");
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup,
              c.backup_whole ? sample_dictionary() : setup.older_backup);
    EXPECT_FALSE(temporary_left(outcome));
    EXPECT_TRUE(outcome.list_kept);
  }
}

// Each step of claiming the older backup and of making the new one before
// a byte of it is written ends the run with code 2, the older backup as it
// was and no new one left behind.
TEST(RunFailures, BackupThatCannotBeClaimedEndsWithCodeTwo) {
  struct Case { OpRole target; bool older; } const cases[] = {
      {role(Op::kIdentify, "C:VESKOR.BAK"), true},
      {role(Op::kLock, "C:VESKOR.BAK"), true},
      {role(Op::kCreateTemporary, kNewBackup), false},
      {role(Op::kCreateTemporary, kNewBackup), true},
      {role(Op::kLock, kNewBackup), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.describe() + (c.older ? ", an older backup" : ""));
    Start setup;
    if (c.older) setup.older_backup = "older";
    Outcome outcome = run_failing(c.target, Fault::kFail, setup);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(ends_with(outcome.output, kBackupUnopened)) << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup, setup.older_backup);
    EXPECT_FALSE(temporary_left(outcome));
    EXPECT_TRUE(outcome.list_kept);
    for (const OpRecord& record : outcome.log) {
      EXPECT_FALSE(record.op == Op::kWrite || record.op == Op::kCopy)
          << "a backup was written";
    }
  }
}

// A new backup that cannot be written whole, or not given its name, ends
// the run with code 4: the older VESKOR.BAK is still there byte for byte
// (until the rename, which replaces it whole), and the new one is gone.
TEST(RunFailures, BackupWriteFailuresEndWithCodeFour) {
  struct Case { OpRole target; Fault fault; bool full; bool renamed; } cases[] = {
      // A copy fails on a read of the dictionary or a write of the backup.
      {{Op::kCopy, kNewBackup}, Fault::kFail, false, false},
      {{Op::kCopy, kNewBackup}, Fault::kDiskFull, true, false},
      {{Op::kFlush, kNewBackup}, Fault::kFail, false, false},
      {{Op::kFlush, kNewBackup}, Fault::kDiskFull, true, false},
      {{Op::kIdentify, kNewBackup}, Fault::kFail, false, false},
      {{Op::kRename, "C:VESKOR.BAK"}, Fault::kFail, false, false},
      {{Op::kFlushDirectory, "C:VESKOR.BAK"}, Fault::kFail, false, true},
  };
  for (const Case& c : cases) {
    Start setup;
    setup.older_backup = "an older backup";
    Outcome outcome = run_failing(c.target, c.fault, setup);
    SCOPED_TRACE(c.target.describe() + " " + fault_name(c.fault));
    EXPECT_EQ(outcome.code, 4);
    EXPECT_TRUE(ends_with(outcome.output, c.full ? kCannotBackUp + kNoRoom : kCannotBackUp))
        << outcome.output;
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup,
              c.renamed ? sample_dictionary() : setup.older_backup);
    EXPECT_FALSE(temporary_left(outcome));
    EXPECT_TRUE(outcome.list_kept);
  }
}

// The backup is whole by then. The reopened backup is checked before
// KALDER.DIC is touched; an emptying that fails is followed by the
// putting back of the dictionary.
TEST(RunFailures, RebuildFilesThatCannotBeOpenedEndWithCodesFiveAndSix) {
  struct Case { OpRole target; int code; std::string tail; } cases[] = {
      {role(Op::kOpenRead, "C:VESKOR.BAK"), 5,
       "\n\n*** Cannot open the C:VESKOR.BAK file just created."},
      {role(Op::kTruncate, "KALDER.DIC"), 6, kCannotCreate + kPutBack},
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

// A failure while the new dictionary is made in memory leaves KALDER.DIC
// untouched; one after it was emptied is followed by the putting back of
// the old dictionary from the backup. Either way the dictionary is
// afterwards what it was, and the run ends with code 9.
TEST(RunFailures, RebuildFailuresEndWithCodeNineAndTheDictionaryAsItWas) {
  const OpRole new_write = role(Op::kWrite, "KALDER.DIC");
  const Start from_backup = reading_the_backup();
  struct Case { OpRole target; Fault fault; std::string tail; Start setup; } cases[] = {
      {role(Op::kRead, "C:VESKOR.BAK").read(), Fault::kFail,
       kProblemUnchanged, from_backup},
      {role(Op::kSize, "C:VESKOR.BAK"), Fault::kFail, kProblemUnchanged,
       from_backup},
      {new_write.at(0), Fault::kFail, kProblemPutBack, Start{}},
      {new_write.at(0), Fault::kShort, kProblemPutBack, Start{}},
      {new_write.at(0), Fault::kDiskFull, kProblemPutBack, Start{}},
      {role(Op::kFlush, "KALDER.DIC"), Fault::kFail, kProblemPutBack, Start{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.describe() + " " + fault_name(c.fault));
    Outcome outcome = run_failing(c.target, c.fault, c.setup);
    EXPECT_EQ(outcome.code, 9);
    EXPECT_TRUE(ends_with(outcome.output, c.tail)) << outcome.output;
    EXPECT_EQ(outcome.output.find("successfully updated"), std::string::npos);
    EXPECT_EQ(outcome.dictionary, sample_dictionary());
    EXPECT_EQ(outcome.backup, sample_dictionary());
    EXPECT_TRUE(outcome.list_kept);
  }
}

// The dictionary's bytes are read into memory while the backup is
// flushed; where that read fails, the backup is read once in place, and
// where a read of it comes up short, it is read on. Neither shows: the
// transcript and the files are those of a run without a failure.
TEST(RunFailures, AFailedReadIntoMemoryIsMadeGoodFromTheBackup) {
  const Outcome clean = run_once(0, Fault::kNone);
  ASSERT_EQ(clean.code, 0);
  const Start from_backup = reading_the_backup();
  const Outcome ahead_failed = run_once(0, Fault::kNone, from_backup);
  const Outcome short_read = run_failing(
      role(Op::kRead, "C:VESKOR.BAK").read(), Fault::kShort, from_backup);
  for (const Outcome* outcome : {&ahead_failed, &short_read}) {
    EXPECT_EQ(outcome->code, 0);
    EXPECT_EQ(outcome->output, clean.output);
    EXPECT_EQ(outcome->errors, "");
    EXPECT_EQ(outcome->dictionary, clean.dictionary);
    EXPECT_EQ(outcome->backup, clean.backup);
  }
}

// Where the putting back fails too, the advice names the backup, but only
// while its name still reaches the file that the run wrote.
TEST(RunFailures, FailedPuttingBackNamesOnlyTheTrueBackup) {
  const Outcome clean = run_once(0, Fault::kNone);
  const int written = operation_number(clean.log, role(Op::kWrite, "KALDER.DIC"));
  ASSERT_GT(written, 0);
  for (bool backup_replaced : {false, true}) {
    SCOPED_TRACE(backup_replaced ? "backup replaced" : "backup in place");
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", "A cat\n");
    PosixPlatform posix(DriveMap{}, dir.path());
    FaultPlatform platform(posix);
    // The first write of the new dictionary fails, and so does the
    // emptying of the putting back.
    platform.on_operation([&](int k, Op op) {
      if (k == written) {
        platform.fail_at(k, Fault::kFail);
        if (backup_replaced) {
          ASSERT_EQ(::rename(dir.file("VESKOR.BAK").c_str(),
                             dir.file("MOVED.BAK").c_str()), 0);
          dir.write("VESKOR.BAK", "another file");
        }
      }
      if (k > written && op == Op::kTruncate) platform.fail_at(k, Fault::kFail);
    });
    ScriptConsole console("c\nn\n");
    EXPECT_EQ(run_update(platform, console), 9);
    const std::string& out = console.output();
    if (backup_replaced) {
      EXPECT_TRUE(ends_with(out, kProblemLine +
                                     "\n*** KALDER.DIC could not be put back, "
                                     "and C:VESKOR.BAK cannot be found to be "
                                     "the backup this run made."))
          << out;
      EXPECT_FALSE(contains(out, kRestore));
      EXPECT_EQ(dir.read("MOVED.BAK"), sample_dictionary());
    } else {
      EXPECT_TRUE(ends_with(out, kProblem)) << out;
      EXPECT_EQ(dir.read("VESKOR.BAK"), sample_dictionary());
    }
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
      {"unwritable dictionary", true, role(Op::kOpenUpdate, "KALDER.DIC"),
       Fault::kFail, EACCES, Start{}, 1, "\n    Nothing has been changed.",
       "dorvant: cannot open '<dir>/KALDER.DIC': Permission denied\n"},
      {"unopened dictionary", true, role(Op::kOpenUpdate, "KALDER.DIC"),
       Fault::kFail, EIO, Start{}, 1, kAdvice,
       "dorvant: cannot open '<dir>/KALDER.DIC': Input/output error\n"},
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
      {"new backup not made", true,
       role(Op::kCreateTemporary, "B:VESKOR.BAK.new-"), Fault::kFail, EACCES,
       drive_b, 2, "\n\n*** Cannot open file B:VESKOR.BAK ... Check drive.",
       "dorvant: cannot create '<dir>/VESKOR.BAK.new-' (drive B:): "
       "Permission denied\n"},
      // The new backup's name ends in random letters.
      {"full disk", true, role(Op::kCopy, kNewBackup), Fault::kDiskFull, 0,
       Start{}, 4, kCannotBackUp + kNoRoom,
       "dorvant: cannot copy '<dir>/KALDER.DIC' to '<dir>/VESKOR.BAK.new-"},
      // Written behind, the bytes find the disk full when they are flushed.
      {"full disk at the flush", true, role(Op::kFlush, kNewBackup),
       Fault::kDiskFull, 0, Start{}, 4, kCannotBackUp + kNoRoom,
       "dorvant: cannot flush '<dir>/VESKOR.BAK.new-"},
      {"backup not readable again", true, role(Op::kOpenRead, "C:VESKOR.BAK"),
       Fault::kFail, EACCES, Start{}, 5,
       "\n\n*** Cannot open the C:VESKOR.BAK file just created.",
       "dorvant: cannot open '<dir>/VESKOR.BAK' (drive C:): Permission "
       "denied\n"},
      // The cause is the failure that stopped the rebuild, not any of the
      // putting back.
      {"dictionary not emptied", true, role(Op::kTruncate, "KALDER.DIC"),
       Fault::kFail, EROFS, Start{}, 6, kPutBack,
       "dorvant: cannot empty '<dir>/KALDER.DIC': Read-only file system\n"},
      {"full disk in the rebuild", true,
       role(Op::kWrite, "KALDER.DIC").at(0), Fault::kDiskFull,
       0, Start{}, 9, kProblemPutBack,
       "dorvant: cannot write '<dir>/KALDER.DIC': No space left on device\n"},
      {"rebuild flush", true, role(Op::kFlush, "KALDER.DIC"), Fault::kFail, 0,
       Start{}, 9, kProblemPutBack,
       "dorvant: cannot flush '<dir>/KALDER.DIC' to the disk: Input/output "
       "error\n"},
      {"backup unreadable", true, role(Op::kRead, "C:VESKOR.BAK").read(),
       Fault::kFail, 0, reading_the_backup(), 9, kProblemUnchanged,
       "dorvant: cannot read '<dir>/VESKOR.BAK' (drive C:): Input/output "
       "error\n"},
      {"damaged block", false, no_target, Fault::kNone, 0, damaged, 9,
       kProblemUnchanged,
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
// not end says nothing there, unless the erasure of the list failed. So
// too for a restore from the backup.
TEST(RunFailures, EveryFailureThatEndsARunIsNamedOnTheErrorChannel) {
  Start erase;
  erase.typed = "c\ny\n";
  Start restore;
  restore.typed = "c\n";
  restore.older_backup = sample_dictionary();
  restore.options.restore = true;
  for (const Start& start : {erase, restore}) {
    SCOPED_TRACE(start.options.restore ? "restore" : "update");
    const Outcome clean = run_once(0, Fault::kNone, start);
    ASSERT_EQ(clean.code, 0);
    for (size_t k = 1; k <= clean.log.size(); ++k) {
      const OpRecord& op = clean.log[k - 1];
      for (Fault fault : {Fault::kFail, Fault::kDiskFull}) {
        SCOPED_TRACE(std::to_string(k) + " " + op_name(op.op) + " " + op.name +
                     " " + fault_name(fault));
        Outcome outcome = run_once(static_cast<int>(k), fault, start);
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
      {true, 9, kProblemPutBack},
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
        operation_number(clean_log, role(Op::kTruncate, "KALDER.DIC"));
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

// The new backup gets the dictionary's permission bits, less the umask's;
// where they cannot be set it stays as it was made, readable and writable
// by its owner alone. The bits of an older backup play no part: it is
// replaced whole, read-only or not.
TEST(RunFailures, NewBackupGetsTheDictionarysBitsOrStaysTheOwnersAlone) {
  struct Case {
    mode_t dictionary;
    mode_t old_backup;  // 0: none
    mode_t umask_bits;
    bool bits_fail;
    mode_t expected;  // the backup's bits afterwards
  } const cases[] = {
      {0644, 0, 022, false, 0644},    {0640, 0, 077, false, 0600},
      {0600, 0666, 022, false, 0600}, {0644, 0444, 022, false, 0644},
      {0644, 0, 022, true, 0600},     {0600, 0666, 022, true, 0600},
  };
  const mode_t umask_before = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE("dictionary " + std::to_string(c.dictionary) + ", backup " +
                 std::to_string(c.old_backup) + ", umask " +
                 std::to_string(c.umask_bits) +
                 (c.bits_fail ? ", bits not set" : ""));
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
    platform.on_operation([&platform, &c](int k, Op op) {
      if (c.bits_fail && op == Op::kSetPermissions) {
        platform.fail_at(k, Fault::kFail);
      }
    });
    ScriptConsole console("c\nn\n");
    ::umask(c.umask_bits);
    EXPECT_EQ(run_update(platform, console), 0) << console.output();
    ::umask(022);
    struct stat info;
    ASSERT_EQ(::stat(dir.file("VESKOR.BAK").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.expected);
    EXPECT_EQ(dir.read("VESKOR.BAK"), sample_dictionary());
  }
  ::umask(umask_before);
}

}  // namespace
}  // namespace dorvant::testing
