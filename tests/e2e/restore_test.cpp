// dorvant --restore: the backup put back into KALDER.DIC, in memory and as
// a user runs it; the backups it must refuse, the locks it takes, and a
// KALDER.DIC that is not there at all. The fault, crash and signal sweeps
// cut the restore short at each of its operations.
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
#include "support/memory_platform.h"
#include "support/power_loss.h"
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
};

// dorvant --restore --drive c on the in-memory files.
Restore restore_in(MemoryPlatform& memory) {
  ScriptConsole console;
  RunOptions options;
  options.restore = true;
  options.drive = 'C';
  Restore restore;
  restore.code = run_update(memory, console, options);
  restore.output = console.output();
  return restore;
}

void put_files(MemoryPlatform& memory) {
  memory.files()["KALDER.DIC"] = kBroken;
  memory.files()["VESKOR.BAK"] = backup_dictionary();
}

TEST(Restore, CleanRestorePutsTheBackupsBytesBack) {
  MemoryPlatform memory;
  put_files(memory);
  const Restore restore = restore_in(memory);
  EXPECT_EQ(restore.code, 0);
  EXPECT_EQ(restore.output, "DORVANT\n\nRestoring KALDER.DIC from C:VESKOR.BAK ....." +
                                kRestored);
  EXPECT_TRUE(memory.contents("KALDER.DIC") == backup_dictionary());
  EXPECT_TRUE(memory.contents("VESKOR.BAK") == backup_dictionary());
  // On the disk once it says so.
  EXPECT_TRUE(memory.unflushed_files().empty());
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

// A user who lost KALDER.DIC: the restore makes it, with the backup's
// permission bits, and refuses a link under the name that reaches nothing.
TEST(Restore, RealProcessMakesAMissingDictionaryWithTheBackupsPermissions) {
  TempDir dir;
  dir.write("VESKOR.BAK", backup_dictionary());
  ASSERT_EQ(::chmod(dir.file("VESKOR.BAK").c_str(), 0640), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ProcessResult result = restore_in_dir(dir, "", {"--restore", "--drive=c"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, kRestored)) << result.out;
  EXPECT_EQ(dir.read("KALDER.DIC"), backup_dictionary());
  struct stat made {};
  ASSERT_EQ(::stat(dir.file("KALDER.DIC").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0640u & ~mask);

  TempDir linked;
  linked.write("VESKOR.BAK", backup_dictionary());
  ASSERT_EQ(::symlink("gone.dic", linked.file("KALDER.DIC").c_str()), 0);
  result = restore_in_dir(linked, "", {"--restore", "--drive=c"});
  EXPECT_EQ(result.exit_code, 6) << result.out;
  EXPECT_TRUE(contains(result.out, "*** KALDER.DIC is a symbolic link that "
                                   "reaches no file.\n    Nothing has been changed."))
      << result.out;
  EXPECT_FALSE(linked.exists("gone.dic"));
}

// In memory: a missing KALDER.DIC made and on the disk, and an unsound
// backup refused before it is made, so that nothing appears.
TEST(Restore, MissingDictionaryIsMadeOnlyForASoundBackup) {
  MemoryPlatform memory;
  memory.files()["VESKOR.BAK"] = backup_dictionary();
  Restore restore = restore_in(memory);
  EXPECT_EQ(restore.code, 0) << restore.output;
  EXPECT_TRUE(memory.contents("KALDER.DIC") == backup_dictionary());
  lose_power_every_way(memory, "after the restore",
                       [](MemoryPlatform& after, const WrittenBack&) {
                         EXPECT_TRUE(after.contents("KALDER.DIC") ==
                                     backup_dictionary());
                       });

  MemoryPlatform unsound;
  unsound.files()["VESKOR.BAK"] = "not a dictionary";
  restore = restore_in(unsound);
  EXPECT_EQ(restore.code, 2);
  EXPECT_FALSE(unsound.exists("KALDER.DIC"));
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
