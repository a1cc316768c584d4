// dorvant --restore: the backup put back into KALDER.DIC. In memory, every
// operation failing in every way and the power failing after it and at
// each point; as a user runs it, the backups it must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/process_runner.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// What a failed run may leave in KALDER.DIC: no dictionary at all.
const std::string kBroken = std::string("\x02\x00\x01", 3) + "cut short";

std::string backup_dictionary() {
  return make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                          {2234, from_hex("00 63 61 74")}});
}

const std::string kRestored =
    "\n\nKALDER.DIC restored from C:VESKOR.BAK: 3 words in 2 blocks, " +
    std::to_string(backup_dictionary().size()) + " bytes.";

struct Restore {
  int code = -1;
  std::string output;
  std::vector<OpRecord> log;
};

// dorvant --restore --drive c on the in-memory files, operation fail_at
// failing with fault (0: none); hook is called before each operation.
Restore restore_in(MemoryPlatform& memory, int fail_at, Fault fault,
                   std::function<void(int, Op)> hook = nullptr) {
  FaultPlatform platform(memory);
  if (fail_at > 0) platform.fail_at(fail_at, fault);
  if (hook) platform.on_operation(std::move(hook));
  ScriptConsole console;
  RunOptions options;
  options.restore = true;
  options.drive = 'C';
  Restore restore;
  restore.code = run_update(platform, console, options);
  restore.output = console.output();
  restore.log = platform.log();
  return restore;
}

void put_files(MemoryPlatform& memory) {
  memory.files()["KALDER.DIC"] = kBroken;
  memory.files()["VESKOR.BAK"] = backup_dictionary();
}

std::vector<Fault> faults_of(Op op) {
  switch (op) {
    case Op::kRead: return {Fault::kFail, Fault::kShort};
    case Op::kWrite:
    case Op::kCopy: return {Fault::kFail, Fault::kShort, Fault::kDiskFull};
    default: return {Fault::kFail};
  }
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What a restore leaves, whatever happened to it: the backup as it was; a
// restore that says it is done has put it in KALDER.DIC byte for byte; one
// that failed left KALDER.DIC as it was, unless it says it could not write
// it whole; and where KALDER.DIC is neither, a restore again mends it.
void expect_restore_sound(const MemoryPlatform& memory, const Restore& restore,
                          bool said_unwritten) {
  EXPECT_TRUE(memory.contents("VESKOR.BAK") == backup_dictionary())
      << "the backup changed";
  const std::string dictionary = memory.contents("KALDER.DIC");
  if (restore.code == 0) {
    EXPECT_TRUE(dictionary == backup_dictionary());
  } else if (!said_unwritten) {
    EXPECT_TRUE(dictionary == kBroken) << "a refused restore changed KALDER.DIC";
  }
  if (dictionary != kBroken && dictionary != backup_dictionary()) {
    MemoryPlatform again = memory;
    const Restore second = restore_in(again, 0, Fault::kNone);
    EXPECT_EQ(second.code, 0) << second.output;
    EXPECT_TRUE(again.contents("KALDER.DIC") == backup_dictionary());
  }
}

TEST(Restore, CleanRestorePutsTheBackupsBytesBack) {
  MemoryPlatform memory;
  put_files(memory);
  const Restore restore = restore_in(memory, 0, Fault::kNone);
  EXPECT_EQ(restore.code, 0);
  EXPECT_EQ(restore.output, "DORVANT\n\nRestoring KALDER.DIC from C:VESKOR.BAK ....." +
                                kRestored);
  EXPECT_TRUE(memory.contents("KALDER.DIC") == backup_dictionary());
  EXPECT_TRUE(memory.contents("VESKOR.BAK") == backup_dictionary());
  // On the disk once it says so.
  EXPECT_TRUE(memory.unflushed_files().empty());
}

// Each operation failing in each way, then the power failing with any part
// of what was not flushed written back.
TEST(Restore, EveryOperationFailingAndThenThePowerLosesNothing) {
  MemoryPlatform clean;
  put_files(clean);
  const std::vector<OpRecord> log = restore_in(clean, 0, Fault::kNone).log;
  int runs = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    for (Fault fault : faults_of(log[i].op)) {
      SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " +
                   op_name(log[i].op) + " " + log[i].name + ", " +
                   fault_name(fault));
      ++runs;
      MemoryPlatform memory;
      put_files(memory);
      const Restore restore =
          restore_in(memory, static_cast<int>(i) + 1, fault);
      const bool unwritten =
          contains(restore.output, "KALDER.DIC could not be written whole");
      if (restore.code != 0) {
        EXPECT_TRUE(contains(restore.output, "\n\n*** ")) << restore.output;
        EXPECT_EQ(unwritten, restore.code == 9) << restore.output;
      }
      expect_restore_sound(memory, restore, unwritten);
      for (const WrittenBack& written_back : memory.possible_write_backs()) {
        SCOPED_TRACE("then the power, written back: " + written_back.describe());
        MemoryPlatform after = memory;
        after.lose_power(written_back);
        expect_restore_sound(after, restore, true);
      }
    }
  }
  EXPECT_GT(runs, 10);
}

// The power lost before each operation of a restore, with any part of what
// was not flushed written back.
TEST(Restore, PowerLostAtAnyPointLeavesTheBackupToRestoreAgain) {
  MemoryPlatform memory;
  put_files(memory);
  int states = 0;
  const auto lose_power_now = [&](int k, Op) {
    for (const WrittenBack& written_back : memory.possible_write_backs()) {
      SCOPED_TRACE("power lost before operation " + std::to_string(k) +
                   "; written back: " + written_back.describe());
      MemoryPlatform after = memory;
      after.lose_power(written_back);
      ++states;
      Restore unfinished;
      unfinished.code = 9;  // the restore never said it was done
      expect_restore_sound(after, unfinished, true);
    }
  };
  const Restore restore = restore_in(memory, 0, Fault::kNone, lose_power_now);
  ASSERT_EQ(restore.code, 0) << restore.output;
  EXPECT_GT(states, static_cast<int>(restore.log.size()));
}

ProcessResult restore_in_dir(const TempDir& dir, const std::string& typed,
                             std::vector<std::string> args = {"--restore"},
                             std::vector<std::pair<std::string, std::string>> env = {}) {
  return run_dorvant(dir.path(), typed, std::move(env), std::move(args));
}

// As a user runs it: the drive question, or --drive; the transcript and
// the files.
TEST(Restore, RealProcessAsksTheDriveAndPutsTheBackupBack) {
  TempDir dir;
  dir.write("KALDER.DIC", kBroken);
  dir.write("VESKOR.BAK", backup_dictionary());
  ProcessResult result = restore_in_dir(dir, "c\n");
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "DORVANT" + kDriveQuestion +
                            "\n\nRestoring KALDER.DIC from C:VESKOR.BAK ....." +
                            kRestored);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.read("KALDER.DIC"), backup_dictionary());
  EXPECT_FALSE(dir.exists("KALDER.ADD"));

  // On another drive, answered by the option.
  const std::string drive_b = dir.make_subdir("b");
  dir.write("KALDER.DIC", kBroken);
  dir.write("b/VESKOR.BAK", backup_dictionary() );
  dir.write("VESKOR.BAK", "not this one");
  result = restore_in_dir(dir, "", {"--restore", "--drive", "b"},
                          {{"DORVANT_DRIVE_B", drive_b}});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "KALDER.DIC restored from B:VESKOR.BAK: 3 words"))
      << result.out;
  EXPECT_EQ(dir.read("KALDER.DIC"), backup_dictionary());
}

// Backups that are not restored: each refused with "***", a nonzero code
// and KALDER.DIC as it was.
TEST(Restore, RealProcessRefusesABackupThatIsNotSoundOrNotTheUsersOwnFile) {
  struct Case {
    const char* name;
    std::function<void(TempDir&)> plant;
    int code;
    std::string says;
  } cases[] = {
      {"unsound", [](TempDir& dir) {
         std::string damaged = backup_dictionary();
         damaged.back() = '\x05';  // the last entry cannot be decoded
         dir.write("VESKOR.BAK", damaged);
       }, 2, "*** C:VESKOR.BAK is not a sound dictionary: block 1, byte "},
      {"not a dictionary", [](TempDir& dir) { dir.write("VESKOR.BAK", "text\n"); },
       2, "*** C:VESKOR.BAK is not a sound dictionary: header"},
      {"missing", [](TempDir&) {}, 2, "*** Cannot open file C:VESKOR.BAK ... Check drive."},
      {"symbolic link", [](TempDir& dir) {
         dir.write("real.bak", backup_dictionary());
         ASSERT_EQ(::symlink("real.bak", dir.file("VESKOR.BAK").c_str()), 0);
       }, 2, "*** C:VESKOR.BAK is a symbolic link"},
      {"directory", [](TempDir& dir) { dir.make_subdir("VESKOR.BAK"); }, 2,
       "*** C:VESKOR.BAK is a directory"},
      {"FIFO", [](TempDir& dir) {
         ASSERT_EQ(::mkfifo(dir.file("VESKOR.BAK").c_str(), 0600), 0);
       }, 2, "*** C:VESKOR.BAK is a FIFO"},
      {"KALDER.DIC itself", [](TempDir& dir) {
         ASSERT_EQ(::link(dir.file("KALDER.DIC").c_str(),
                          dir.file("VESKOR.BAK").c_str()), 0);
       }, 2, "*** C:VESKOR.BAK is KALDER.DIC itself"},
      {"another user's", [](TempDir& dir) {
         dir.write("VESKOR.BAK", backup_dictionary());
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(dir.file("VESKOR.BAK").c_str(), 65534, 65534), 0);
         }
       }, 2, "*** C:VESKOR.BAK belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;
    TempDir dir;
    dir.write("KALDER.DIC", kBroken);
    c.plant(dir);
    const ProcessResult result = restore_in_dir(dir, "c\n");
    EXPECT_EQ(result.exit_code, c.code) << result.out;
    EXPECT_TRUE(contains(result.out, c.says)) << result.out;
    EXPECT_TRUE(contains(result.out, "\n    Nothing has been changed."));
    EXPECT_NE(result.err, "");  // the cause line
    EXPECT_EQ(dir.read("KALDER.DIC"), kBroken);
  }
}

// The run's locks: a restore never writes a dictionary that another run
// is using; and it takes only --drive.
TEST(Restore, RealProcessTakesTheRunsLocksAndOnlyTheDriveOption) {
  TempDir dir;
  dir.write("KALDER.DIC", kBroken);
  dir.write("VESKOR.BAK", backup_dictionary());
  for (const char* name : {"KALDER.DIC", "VESKOR.BAK"}) {
    SCOPED_TRACE(name);
    const int held = ::open(dir.file(name).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const ProcessResult result = restore_in_dir(dir, "c\n");
    ::close(held);
    EXPECT_EQ(result.exit_code, std::string(name) == "KALDER.DIC" ? 1 : 2);
    EXPECT_TRUE(contains(result.out, "*** Another run of DORVANT is using"))
        << result.out;
    EXPECT_EQ(dir.read("KALDER.DIC"), kBroken);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--restore", "--erase"},
        {"--dry-run", "--restore"}, {"--restore", "VESKOR.BAK"}}) {
    const ProcessResult result = restore_in_dir(dir, "c\n", args);
    EXPECT_EQ(result.exit_code, 64) << args[1];
    EXPECT_EQ(dir.read("KALDER.DIC"), kBroken);
  }
}

}  // namespace
}  // namespace dorvant::testing
