// The program against the files it finds, as a user runs it: a backup that
// is the dictionary or the list under another name, or not the user's own
// file to overwrite, files that are no regular files, the backup's
// permission bits, the way back after a run that was cut short, and a lock
// that another process holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/forwarding_file_system.h"
#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/child_run.h"
#include "support/fault_platform.h"
#include "support/op_role.h"
#include "support/process_runner.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

std::string sample_dictionary() {
  return make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                          {2234, from_hex("00 63 61 74")}});
}

const std::string kList = "A bee\nD box\n";

// The operations of an undisturbed run on the sample, in which a test
// finds the operation it disturbs by its role.
std::vector<OpRecord> clean_run_log() {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", kList);
  PosixPlatform posix(DriveMap{}, dir.path());
  FaultPlatform platform(posix);
  ScriptConsole console("c\nn\n");
  EXPECT_EQ(run_update(platform, console), 0);
  return platform.log();
}

ProcessResult run_in(const TempDir& dir, const std::string& typed,
                     std::vector<std::pair<std::string, std::string>> env = {},
                     std::vector<std::string> args = {}) {
  return run_dorvant(dir.path(), typed, std::move(env), std::move(args));
}

const std::string kAfterDriveQuestion =
    "DORVANT\nReading the list of words in KALDER.ADD ...."
    "\nAlphabetizing the list of words in KALDER.ADD ...."
    "\nTotal word count is: 2" + kDriveQuestion;

mode_t mode_of(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// VESKOR.BAK that is KALDER.DIC or KALDER.ADD under another name, in the
// same directory or through a drive setting: refused before a byte is
// written, every file as it was.
TEST(FileGuards, BackupThatIsTheDictionaryOrTheListIsRefused) {
  struct Case {
    const char* name;
    const char* target;  // the file that VESKOR.BAK is
    // Drive D's setting below the test directory ("" for drive C, the
    // current directory); "/d/.." is the dictionary's own directory.
    const char* drive_d;
  } const cases[] = {
      {"hard link to KALDER.DIC", "KALDER.DIC", ""},
      {"hard link to KALDER.ADD", "KALDER.ADD", ""},
      {"drive D elsewhere, hard link to KALDER.DIC", "KALDER.DIC", "/d"},
      {"drive D elsewhere, hard link to KALDER.ADD", "KALDER.ADD", "/d"},
      {"drive D the dictionary's own directory, hard link", "KALDER.DIC",
       "/d/.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    dir.make_subdir("d");
    const std::string backup_dir = dir.path() + c.drive_d;
    const std::string backup = backup_dir + "/VESKOR.BAK";
    const std::string target = dir.file(c.target);
    ASSERT_EQ(::link(target.c_str(), backup.c_str()), 0);
    const std::string drive = *c.drive_d != '\0' ? "D" : "C";
    ProcessResult result =
        run_in(dir, drive + "\nn\n", {{"DORVANT_DRIVE_D", backup_dir}});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out,
              kAfterDriveQuestion + "\n\n*** " + drive + ":VESKOR.BAK is " +
                  c.target +
                  " itself under another name."
                  "\n    Nothing has been changed: choose a drive where the "
                  "backup is a file of its own.");
    EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
    EXPECT_EQ(dir.read("KALDER.ADD"), kList);
  }
}

// A FIFO, a device or a directory in the place of the dictionary or the
// list is refused by that file's open, at once (the backup's own table is
// below).
TEST(FileGuards, OnlyRegularFilesAreOpened) {
  const std::string cannot_open_dictionary =
      "DORVANT\n\n*** Cannot open the KALDER.DIC file" + kAdvice;
  const std::string cannot_open_list =
      "DORVANT\n\n*** Cannot open the KALDER.ADD file" + kAdvice;
  struct Kind {
    const char* name;
    std::function<int(const std::string&)> make;
  } const kinds[] = {
      {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644); }},
      {"device",
       [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()); }},
      {"directory", [](const std::string& path) { return ::mkdir(path.c_str(), 0755); }},
  };
  struct Place {
    const char* file;
    int code;
    const std::string* output;
  } const places[] = {
      {"KALDER.DIC", 1, &cannot_open_dictionary},
      {"KALDER.ADD", 1, &cannot_open_list},
  };
  for (const Kind& kind : kinds) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(kind.name) + " as " + place.file);
      TempDir dir;
      if (std::string(place.file) != "KALDER.DIC") {
        dir.write("KALDER.DIC", sample_dictionary());
      }
      if (std::string(place.file) != "KALDER.ADD") dir.write("KALDER.ADD", kList);
      ASSERT_EQ(kind.make(dir.file(place.file)), 0);
      ProcessResult result = run_in(dir, "c\nn\n");
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_code, place.code);
      EXPECT_EQ(result.out, *place.output);
      if (std::string(place.file) != "KALDER.DIC") {
        EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
      }
      EXPECT_FALSE(dir.exists("VESKOR.BAK"));
    }
  }
}

// What the run says of a backup that is not its own to write.
std::string not_own(const std::string& what, char drive = 'C') {
  return "\n\n*** " + std::string(1, drive) + ":VESKOR.BAK " + what +
         "\n    Nothing has been changed: set DORVANT_DRIVE_" +
         std::string(1, drive) +
         " to a directory of your own to keep the backup there.";
}

// Its cause line, drive C being the current directory.
std::string not_own_cause(const std::string& reason) {
  return "dorvant: cannot use 'VESKOR.BAK' (drive C:) as the backup: " +
         reason + "\n";
}

const std::string kIsLink =
    "is a symbolic link, and the backup is never written through one.";

// What a name in the directory holds, to tell it is as it was: the bytes
// of a file, the target of a link, or its kind.
std::string state_of(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return "<none>";
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return "<link to " + std::string(target, length > 0 ? length : 0) + ">";
  }
  if (S_ISDIR(info.st_mode)) return "<directory>";
  if (S_ISFIFO(info.st_mode)) return "<fifo>";
  return hex(read_file(path)) + " mode " + std::to_string(info.st_mode & 07777);
}

// What stands under VESKOR.BAK in place of the run's own file.
enum class Planted { kSymbolicLink, kHardLink, kFifo, kDirectory, kDevice };

// Plants kind at path; a link reaches target, a name in dir ("" none).
int plant(const TempDir& dir, Planted kind, const char* target,
          const std::string& path) {
  switch (kind) {
    case Planted::kSymbolicLink:
      return ::symlink(target, path.c_str());
    case Planted::kHardLink:
      return ::link(dir.file(target).c_str(), path.c_str());
    case Planted::kFifo:
      return ::mkfifo(path.c_str(), 0666);
    case Planted::kDirectory:
      return ::mkdir(path.c_str(), 0777);
    // The null device's numbers: it opens, and only then shows its kind.
    case Planted::kDevice:
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
  }
  return -1;
}

struct HostileBackup {
  const char* name;
  Planted kind;
  const char* target;
  std::string what;    // the message after the backup's name
  std::string reason;  // the cause line's
};

// The files a test directory holds beside the backup: PROFILE stands for
// any other file of the user's; NEW.FILE is where a dangling link points.
const HostileBackup kHostileBackups[] = {
    {"symbolic link to another file", Planted::kSymbolicLink, "PROFILE",
     kIsLink, "it is a symbolic link"},
    {"symbolic link to KALDER.DIC", Planted::kSymbolicLink, "KALDER.DIC",
     kIsLink, "it is a symbolic link"},
    {"symbolic link to KALDER.ADD", Planted::kSymbolicLink, "KALDER.ADD",
     kIsLink, "it is a symbolic link"},
    {"dangling symbolic link", Planted::kSymbolicLink, "NEW.FILE", kIsLink,
     "it is a symbolic link"},
    {"FIFO", Planted::kFifo, "",
     "is a FIFO, a device or a socket, not a regular file.",
     "it is no regular file"},
    {"directory", Planted::kDirectory, "", "is a directory, not a file.",
     "it is a directory"},
    {"device", Planted::kDevice, "",
     "is a FIFO, a device or a socket, not a regular file.",
     "it is no regular file"},
};

// Only root may make a device.
bool can_plant(const HostileBackup& backup) {
  return backup.kind != Planted::kDevice || ::geteuid() == 0;
}

void plant_hostile_backup(const TempDir& dir, const HostileBackup& backup) {
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", kList);
  dir.write("PROFILE", "export PATH=/usr/bin\n");
  ASSERT_EQ(plant(dir, backup.kind, backup.target, dir.file("VESKOR.BAK")), 0);
}

// A VESKOR.BAK that the run does not own, or that is no regular file: the
// run ends with code 2 before it writes a byte, each file (the link's
// target too) as it was; it never waits on a FIFO.
TEST(FileGuards, BackupThatIsNotTheRunsOwnFileIsRefused) {
  for (const HostileBackup& c : kHostileBackups) {
    if (!can_plant(c)) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    plant_hostile_backup(dir, c);
    const std::vector<std::string> names = {
        "KALDER.DIC", "KALDER.ADD", "PROFILE", "VESKOR.BAK", "NEW.FILE"};
    std::vector<std::string> before;
    for (const std::string& name : names) {
      before.push_back(state_of(dir.file(name)));
    }
    ProcessResult result = run_in(dir, "c\ny\n");
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kAfterDriveQuestion + not_own(c.what));
    EXPECT_EQ(result.err, not_own_cause(c.reason));
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(state_of(dir.file(names[i])), before[i]) << names[i];
    }
  }
}

// On another drive, the message names that drive's setting and the cause
// line the directory it names.
TEST(FileGuards, RefusedBackupOnAnotherDriveNamesItsSetting) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", kList);
  const std::string drive_d = dir.make_subdir("shared");
  ASSERT_EQ(::symlink("../KALDER.DIC", (drive_d + "/VESKOR.BAK").c_str()), 0);
  ProcessResult result = run_in(dir, "d\nn\n", {{"DORVANT_DRIVE_D", drive_d}});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, kAfterDriveQuestion + not_own(kIsLink, 'D'));
  EXPECT_EQ(result.err, "dorvant: cannot use '" + drive_d +
                            "/VESKOR.BAK' (drive D:) as the backup: it is a "
                            "symbolic link\n");
  EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
  EXPECT_EQ(state_of(drive_d + "/VESKOR.BAK"), "<link to ../KALDER.DIC>");
}

// The same refusals in process, on real files, through the fault
// platform's record: the only operations on the backup are its open and,
// for a file that opened, its identity and close; nothing is made beside
// it, emptied, written, locked, renamed or given other bits.
TEST(FileGuards, RefusedBackupIsNeverChanged) {
  for (const HostileBackup& c : kHostileBackups) {
    if (!can_plant(c)) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    plant_hostile_backup(dir, c);
    PosixPlatform posix(DriveMap{}, dir.path());
    FaultPlatform platform(posix);
    ScriptConsole console("c\nn\n");
    EXPECT_EQ(run_update(platform, console), 2);
    EXPECT_TRUE(ends_with(console.output(), not_own(c.what)))
        << console.output();
    int opens = 0;
    for (const OpRecord& record : platform.log()) {
      EXPECT_NE(record.op, Op::kCreateTemporary);
      if (record.name != "C:VESKOR.BAK") continue;
      opens += record.op == Op::kOpenReadNoFollow ? 1 : 0;
      EXPECT_TRUE(record.op == Op::kOpenReadNoFollow ||
                  record.op == Op::kIdentify || record.op == Op::kClose)
          << op_name(record.op);
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
    EXPECT_EQ(dir.read("KALDER.ADD"), kList);
    EXPECT_EQ(dir.read("PROFILE"), "export PATH=/usr/bin\n");
    EXPECT_FALSE(dir.exists("NEW.FILE"));
  }
}

// A VESKOR.BAK that is a second name of another file of the user's is
// replaced, never written through: the other file keeps its bytes.
TEST(FileGuards, BackupThatIsAHardLinkIsReplacedAndTheOtherFileKept) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", kList);
  dir.write("PROFILE", "export PATH=/usr/bin\n");
  ASSERT_EQ(plant(dir, Planted::kHardLink, "PROFILE", dir.file("VESKOR.BAK")),
            0);
  ProcessResult result = run_in(dir, "c\nn\n");
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(dir.read("PROFILE"), "export PATH=/usr/bin\n");
  EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
  struct stat info;
  ASSERT_EQ(::stat(dir.file("PROFILE").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
}

// A drive that shows every file as another user's, as a shared mount may:
// the backup that the run's own open made is used, an older one refused.
TEST(FileGuards, BackupTheRunMadeIsItsOwnWhateverOwnerTheDriveShows) {
  class ForeignDrive : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;

   protected:
    int do_identify(Handle handle, FileIdentity* identity) override {
      const int result = pass_identify(handle, identity);
      identity->runner_owns = false;
      return result;
    }
  };
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "an older backup" : "no older backup");
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    if (older) dir.write("VESKOR.BAK", "an older backup");
    PosixPlatform posix(DriveMap{}, dir.path());
    ForeignDrive drive(posix);
    Platform platform(drive, posix.platform().signals,
                      posix.platform().memory);
    ScriptConsole console("c\nn\n");
    EXPECT_EQ(run_update(platform, console), older ? 2 : 0);
    if (older) {
      EXPECT_TRUE(
          ends_with(console.output(), not_own("belongs to another user.")));
      EXPECT_EQ(dir.read("VESKOR.BAK"), "an older backup");
    } else {
      EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
    }
  }
}

// VESKOR.BAK replaced under its name while the run makes the backup, by a
// link to another file or by another dictionary: the new backup is
// written only under a name of its own, never put over a file that the
// run did not claim, and the rebuild never starts from what the name now
// holds.
TEST(FileGuards, BackupReplacedWhileBeingMadeIsNeitherWrittenNorRebuiltFrom) {
  const std::string others = make_dictionary(
      {{729, from_hex("00 61 78 65")}, {2234, from_hex("00 63 6F 77")}});
  struct Replacement {
    const char* name;
    bool link;  // a link to PROFILE, else a dictionary of another's
  } const replacements[] = {{"link to another file", true},
                            {"another dictionary", false}};
  // Before the new backup is in place, the run refuses to put it over
  // what it did not claim; after, it refuses to rebuild from it.
  struct Point {
    OpRole role;
    int code;
    std::string tail;
    std::string cause;  // after the path
  };
  const std::string reopen_cause =
      "' (drive C:) again: it is no longer the file the backup was written "
      "to\n";
  const std::string claim_cause =
      "' (drive C:) as the backup: another file was put under its name "
      "while the backup was made\n";
  const Point points[] = {
      {role(Op::kCopy, kNewBackup), 2, kBackupInUse, claim_cause},
      {role(Op::kFlush, kNewBackup), 2, kBackupInUse, claim_cause},
      {role(Op::kRename, "C:VESKOR.BAK"), 0, kSuccess, ""},
      {role(Op::kOpenRead, "C:VESKOR.BAK"), 5,
       "\n\n*** Cannot open the C:VESKOR.BAK file just created.",
       reopen_cause},
  };
  const std::vector<OpRecord> clean_log = clean_run_log();
  for (const Replacement& r : replacements) {
    for (const Point& point : points) {
      SCOPED_TRACE(std::string(r.name) + " before " + point.role.describe());
      const int at = operation_number(clean_log, point.role);
      ASSERT_GT(at, 0);
      TempDir dir;
      dir.write("KALDER.DIC", sample_dictionary());
      dir.write("KALDER.ADD", kList);
      dir.write("PROFILE", "export PATH=/usr/bin\n");
      const std::string planted = dir.file("PLANTED");
      if (r.link) {
        ASSERT_EQ(::symlink("PROFILE", planted.c_str()), 0);
      } else {
        write_file(planted, others);
      }
      PosixPlatform posix(DriveMap{}, dir.path());
      FaultPlatform platform(posix);
      const std::string backup = dir.file("VESKOR.BAK");
      platform.on_operation([&](int k, Op) {
        if (k == at) {
          ASSERT_EQ(::rename(planted.c_str(), backup.c_str()), 0);
        }
      });
      ScriptConsole console("c\nn\n");
      EXPECT_EQ(run_update(platform, console), point.code);
      EXPECT_TRUE(contains(console.output(), point.tail)) << console.output();
      EXPECT_EQ(dir.read("PROFILE"), "export PATH=/usr/bin\n");
      EXPECT_EQ(dir.read("KALDER.ADD"), kList);
      if (point.code == 0) {
        // Planted just before the rename: the run's own backup replaces it
        // whole, and the link is no more.
        EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
        continue;
      }
      EXPECT_EQ(console.errors(),
                std::string(point.code == 5 ? "dorvant: cannot open '"
                                            : "dorvant: cannot use '") +
                    backup + point.cause);
      EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
      if (!r.link) {
        EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(others));
      }
      for (const std::string& name : dir.names()) {
        EXPECT_EQ(name.rfind("VESKOR.BAK.new-", 0), std::string::npos) << name;
      }
    }
  }
}

// A VESKOR.BAK that another user owns is refused even where the user may
// write it; the user's own older backup is overwritten as ever. The program
// runs as an unprivileged user in a directory of that user's.
// The unprivileged user that tests run the program as, where they run as
// root.
constexpr uid_t kUser = 65534;

// The program run as kUser in dir, typing typed: a copy of it where that
// user can reach it, wherever the build lies.
class AsAnotherUser {
 public:
  AsAnotherUser() {
    program_ = bin_.file("dorvant");
    copied_ = std::filesystem::copy_file(dorvant_binary(), program_) &&
              ::chmod(bin_.path().c_str(), 0755) == 0 &&
              ::chmod(program_.c_str(), 0755) == 0;
  }
  bool ready() const { return copied_; }
  ProcessResult run(const TempDir& dir, const std::string& typed) const {
    const std::string setpriv = ::access("/usr/bin/setpriv", X_OK) == 0
                                    ? "/usr/bin/setpriv"
                                    : "/bin/setpriv";
    ProcessRequest request;
    request.program = setpriv;
    request.args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                    program_};
    request.dir = dir.path();
    request.input = typed;
    request.timeout_seconds = 10;
    return run_process(request);
  }

 private:
  TempDir bin_;
  std::string program_;
  bool copied_ = false;
};

TEST(FileGuards, BackupOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "runs the program as another user, which needs root";
  }
  const AsAnotherUser as_user;
  ASSERT_TRUE(as_user.ready());
  struct Case {
    const char* name;
    uid_t backup_owner;
    int code;
  } const cases[] = {
      {"the user's own older backup", kUser, 0},
      {"another user's backup, writable by all", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    dir.write("VESKOR.BAK", "an older backup");
    for (const char* name : {"", "/KALDER.DIC", "/KALDER.ADD"}) {
      ASSERT_EQ(::chown((dir.path() + name).c_str(), kUser, kUser), 0);
    }
    ASSERT_EQ(
        ::chown(dir.file("VESKOR.BAK").c_str(), c.backup_owner, c.backup_owner),
        0);
    ASSERT_EQ(::chmod(dir.file("VESKOR.BAK").c_str(), 0666), 0);
    ProcessResult result = as_user.run(dir, "c\nn\n");
    EXPECT_EQ(result.exit_code, c.code) << result.out << result.err;
    EXPECT_EQ(dir.read("KALDER.ADD"), kList);
    if (c.code == 0) {
      EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
      EXPECT_NE(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
      continue;
    }
    EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
    EXPECT_EQ(result.out,
              kAfterDriveQuestion + not_own("belongs to another user."));
    EXPECT_EQ(result.err, not_own_cause("another user owns it"));
    EXPECT_EQ(dir.read("VESKOR.BAK"), "an older backup");
    EXPECT_EQ(mode_of(dir.file("VESKOR.BAK")), 0666u);
  }
}

// As an unprivileged user: a read-only dictionary is refused at its first
// open, before any backup is made; a read-only older backup of the user's
// own is replaced like any other.
TEST(FileGuards, ReadOnlyFilesOfAnUnprivilegedUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "runs the program as another user, which needs root";
  }
  const AsAnotherUser as_user;
  ASSERT_TRUE(as_user.ready());
  struct Case {
    const char* name;
    mode_t dictionary;
    mode_t older_backup;  // 0: none
    int code;
  } const cases[] = {
      {"read-only dictionary", 0444, 0, 1},
      {"read-only dictionary over an older backup", 0444, 0644, 1},
      {"read-only older backup", 0644, 0444, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    if (c.older_backup != 0) dir.write("VESKOR.BAK", "an older backup");
    for (const char* name : {"", "/KALDER.DIC", "/KALDER.ADD", "/VESKOR.BAK"}) {
      const std::string path = dir.path() + name;
      if (::access(path.c_str(), F_OK) == 0) {
        ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0);
      }
    }
    ASSERT_EQ(::chmod(dir.file("KALDER.DIC").c_str(), c.dictionary), 0);
    if (c.older_backup != 0) {
      ASSERT_EQ(::chmod(dir.file("VESKOR.BAK").c_str(), c.older_backup), 0);
    }
    ProcessResult result = as_user.run(dir, "c\nn\n");
    EXPECT_EQ(result.exit_code, c.code) << result.out << result.err;
    EXPECT_EQ(dir.read("KALDER.ADD"), kList);
    if (c.code == 0) {
      EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
      EXPECT_NE(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
      continue;
    }
    EXPECT_EQ(result.out,
              "DORVANT\n\n*** KALDER.DIC cannot be written, so it cannot be "
              "updated.\n    Nothing has been changed.");
    EXPECT_EQ(result.err, "dorvant: cannot open 'KALDER.DIC': Permission denied\n");
    EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
    EXPECT_EQ(dir.read("VESKOR.BAK"),
              c.older_backup != 0 ? "an older backup" : "");
    EXPECT_EQ(dir.exists("VESKOR.BAK"), c.older_backup != 0);
  }
}

// In a directory that every user may write (0777), another user renames
// KALDER.DIC away and puts under its name a symbolic link to a file that
// only root may read, right before each operation of a root run in turn.
// The linked file never changes; the run reports success only when the
// file it opened and locked holds the update, and otherwise ends saying
// the dictionary was replaced, that file as it was.
TEST(FileGuards, SwappedDictionaryIsNeverWrittenThrough) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "swaps the dictionary as another user, which needs root";
  }
  const std::string updated = [] {
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    PosixPlatform posix(DriveMap{}, dir.path());
    ScriptConsole console("c\nn\n");
    EXPECT_EQ(run_update(posix, console), 0);
    return dir.read("KALDER.DIC");
  }();
  const std::vector<OpRecord> clean_log = clean_run_log();
  TempDir secret_home;  // 0700, root's
  const std::string secret = secret_home.file("config");
  const std::string secret_bytes = "root=only\n";
  int replaced = 0;
  int updated_held = 0;
  for (int k = 1; k <= static_cast<int>(clean_log.size()); ++k) {
    SCOPED_TRACE("swapped before operation " + std::to_string(k) + ": " +
                 op_name(clean_log[k - 1].op) + " " + clean_log[k - 1].name);
    write_file(secret, secret_bytes);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    const std::string name = dir.file("KALDER.DIC");
    const std::string away = dir.file("KALDER.OLD");
    const ChildRunEnd end =
        ChildRun({dir.path(), DriveMap{}, "c\nn\n", [&](int operation, Op) {
                    if (operation != k) return;
                    // The other user, in a process of its own.
                    const pid_t other = ::fork();
                    if (other == 0) {
                      const bool swapped =
                          ::setgid(kUser) == 0 && ::setuid(kUser) == 0 &&
                          ::rename(name.c_str(), away.c_str()) == 0 &&
                          ::symlink(secret.c_str(), name.c_str()) == 0;
                      ::_exit(swapped ? 0 : 1);
                    }
                    int status = 0;
                    ::waitpid(other, &status, 0);
                    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                      ::_exit(120);  // the swap itself failed
                    }
                  }})
            .wait();
    ASSERT_NE(end.code, 120);
    EXPECT_EQ(read_file(secret), secret_bytes);
    EXPECT_EQ(mode_of(secret), 0600u);
    const std::string held = read_file(away);
    if (end.code == 0) {
      ++updated_held;
      EXPECT_TRUE(contains(end.out, kSuccess));
      EXPECT_EQ(hex(held), hex(updated)) << "success over a file not updated";
    } else {
      EXPECT_FALSE(contains(end.out, kSuccess));
      EXPECT_EQ(hex(held), hex(sample_dictionary()));
      if (end.code == 6) {
        ++replaced;
        EXPECT_TRUE(ends_with(end.out, kReplaced)) << end.out;
      }
    }
  }
  // Swapped before the check: refused; after it: the file held updated.
  EXPECT_GT(replaced, 0);
  EXPECT_GT(updated_held, 0);
}

// A dictionary reached through a symbolic link that was there when the run
// started is rebuilt where the link points, and the link stays a link.
TEST(FileGuards, DictionaryBehindALinkIsRebuiltThroughIt) {
  TempDir dir;
  const std::string home = dir.make_subdir("dictionaries");
  write_file(home + "/main.dic", sample_dictionary());
  ASSERT_EQ(::symlink("dictionaries/main.dic", dir.file("KALDER.DIC").c_str()),
            0);
  dir.write("KALDER.ADD", kList);
  ProcessResult result = run_in(dir, "c\nn\n");
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(state_of(dir.file("KALDER.DIC")),
            "<link to dictionaries/main.dic>");
  EXPECT_NE(hex(read_file(home + "/main.dic")), hex(sample_dictionary()));
  EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
}

// VESKOR.BAK gets KALDER.DIC's permission bits, less the umask's: a new one
// from its creation, an older one (whose bytes it replaces whole) also when
// its bits were wider.
TEST(FileGuards, BackupHasTheDictionarysPermissionBits) {
  struct Case {
    mode_t dictionary;
    mode_t umask_bits;
    mode_t old_backup;  // 0: no VESKOR.BAK before the run
    mode_t expected;
  } const cases[] = {
      {0600, 022, 0, 0600},    {0644, 022, 0, 0644}, {0640, 022, 0, 0640},
      {0600, 077, 0, 0600},    {0644, 077, 0, 0600}, {0600, 022, 0644, 0600},
      {0640, 022, 0666, 0640}, {0666, 022, 0, 0644}, {0644, 077, 0644, 0600},
  };
  const mode_t umask_before = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE("dictionary " + std::to_string(c.dictionary) + ", umask " +
                 std::to_string(c.umask_bits) + ", old backup " +
                 std::to_string(c.old_backup));
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    ASSERT_EQ(::chmod(dir.file("KALDER.DIC").c_str(), c.dictionary), 0);
    if (c.old_backup != 0) {
      // Longer than the dictionary: none of it may be left behind.
      dir.write("VESKOR.BAK", "an older backup, " + std::string(60, 'o'));
      ASSERT_EQ(::chmod(dir.file("VESKOR.BAK").c_str(), c.old_backup), 0);
    }
    ::umask(c.umask_bits);  // the run inherits it
    ProcessResult result = run_in(dir, "c\nn\n");
    ::umask(022);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(mode_of(dir.file("VESKOR.BAK")), c.expected);
    EXPECT_EQ(mode_of(dir.file("KALDER.DIC")), c.dictionary);  // kept
    EXPECT_EQ(hex(dir.read("VESKOR.BAK")), hex(sample_dictionary()));
  }
  ::umask(umask_before);
}

// After a run that was cut short, KALDER.DIC may be empty or half written:
// the run names each nearby VESKOR.BAK with a sound header, changes nothing.
// One that a run would not have written (a symbolic link, a file of another
// user) is not offered as the way back, however sound.
TEST(FileGuards, UnsoundDictionaryNamesTheBackupsThatCanRestoreIt) {
  const std::string sound = sample_dictionary();
  const std::string half = sound.substr(0, sound.size() / 2);
  const std::string hint_here =
      "\n    VESKOR.BAK holds a backup with a sound header: copy it to "
      "KALDER.DIC to restore the dictionary.";
  const std::string hint_d =
      "\n    D:VESKOR.BAK holds a backup with a sound header: copy it to "
      "KALDER.DIC to restore the dictionary.";
  struct Case {
    const char* name;
    std::string dictionary;
    std::string backup_here;  // "" for none
    std::string backup_on_d;
    std::string hints;
    enum Here { kFile, kLink, kOtherUsers } here = kFile;
  } const cases[] = {
      {"empty, backup beside it", "", sound, "", hint_here},
      {"half written, backup on drive D", half, "", sound, hint_d},
      {"empty, a backup in both places", "", sound, sound, hint_here + hint_d},
      {"empty, the backup unsound too", "", half, "", ""},
      {"empty, no backup", "", "", "", ""},
      {"empty, the one beside it a link", "", sound, sound, hint_d, Case::kLink},
      {"empty, the one beside it another user's", "", sound, "", "",
       Case::kOtherUsers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.here == Case::kOtherUsers && ::geteuid() != 0) {
      std::printf("skipped '%s': only root can give a file to another user\n",
                  c.name);
      continue;
    }
    TempDir dir;
    const std::string drive_d = dir.make_subdir("d");
    dir.write("KALDER.DIC", c.dictionary);
    dir.write("KALDER.ADD", kList);
    if (c.here == Case::kLink) {
      dir.write("elsewhere.dic", c.backup_here);
      ASSERT_EQ(::symlink("elsewhere.dic", dir.file("VESKOR.BAK").c_str()), 0);
    } else if (!c.backup_here.empty()) {
      dir.write("VESKOR.BAK", c.backup_here);
    }
    if (c.here == Case::kOtherUsers) {
      ASSERT_EQ(::chown(dir.file("VESKOR.BAK").c_str(), 65534, 65534), 0);
    }
    if (!c.backup_on_d.empty()) write_file(drive_d + "/VESKOR.BAK", c.backup_on_d);
    ProcessResult result = run_in(dir, "c\nn\n", {{"DORVANT_DRIVE_D", drive_d}});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.out, "\n    Nothing has been changed." + c.hints))
        << result.out;
    EXPECT_TRUE(contains(result.out, "*** KALDER.DIC is not a sound dictionary"));
    EXPECT_EQ(dir.read("KALDER.DIC"), c.dictionary);
    EXPECT_EQ(dir.read("VESKOR.BAK"), c.backup_here);
    EXPECT_EQ(dir.read("KALDER.ADD"), kList);
  }
}

// A lock that another process holds ends the run at once, whatever it is.
TEST(FileGuards, LockHeldByAnotherProcessEndsTheRunAtOnce) {
  struct Case {
    const char* locked;
    int code;
    std::string output;
    std::string cause;
  } const cases[] = {
      {"KALDER.DIC", 1, "DORVANT" + kDictionaryInUse,
       "dorvant: cannot lock 'KALDER.DIC': another program holds its lock\n"},
      {"VESKOR.BAK", 2, kAfterDriveQuestion + kBackupInUse,
       "dorvant: cannot lock 'VESKOR.BAK' (drive C:): another program holds "
       "its lock\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked);
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", kList);
    dir.write("VESKOR.BAK", "another run's backup");
    const int fd = ::open(dir.file(c.locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ProcessResult result = run_in(dir, "c\ny\n");
    ::close(fd);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(result.out, c.output);
    EXPECT_EQ(result.err, c.cause);
    EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
    EXPECT_EQ(dir.read("VESKOR.BAK"), "another run's backup");
    EXPECT_EQ(dir.read("KALDER.ADD"), kList);
  }
}

// A dry run refuses, as an update does, a dictionary that another run
// holds locked: it would read one that an update may empty.
TEST(FileGuards, DryRunRefusesADictionaryLockedByAnotherProcess) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", kList);
  const int fd = ::open(dir.file("KALDER.DIC").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ProcessResult result = run_in(dir, "", {}, {"--dry-run"});
  ::close(fd);
  EXPECT_EQ(result.exit_code, 1) << result.out;
  EXPECT_EQ(result.out, "DORVANT" + kDictionaryInUse);
  EXPECT_EQ(result.err,
            "dorvant: cannot lock 'KALDER.DIC': another program holds its "
            "lock\n");
  EXPECT_EQ(hex(dir.read("KALDER.DIC")), hex(sample_dictionary()));
  EXPECT_FALSE(dir.exists("VESKOR.BAK"));
}

}  // namespace
}  // namespace dorvant::testing
