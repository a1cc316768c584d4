// A failure's status as its cause line words it: the operation, the file
// by its path (with its drive), the reason; the other file of a copy or a
// rename; a file named by the File that the failure was made on.
#include "platform/status.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/posix_platform.h"
#include "support/temp_dir.h"

namespace dorvant {
namespace {

PosixPlatform drives_c_and_empty_d() {
  DriveMap drives;
  drives.set('C', "/backups");
  return PosixPlatform(drives, "/work");
}

TEST(Status, DescribesTheOperationTheFileAndTheReason) {
  PosixPlatform platform = drives_c_and_empty_d();
  struct Case { Status status; std::string line; } cases[] = {
      {Status(), ""},
      {Status::failed(platform, Operation::kOpenUpdate, "KALDER.DIC", "r"),
       "cannot open '/work/KALDER.DIC': r"},
      // The file stands in the wording's %s.
      {Status::failed(platform, Operation::kFlush, "C:VESKOR.BAK", "r"),
       "cannot flush '/backups/VESKOR.BAK' (drive C:) to the disk: r"},
      // A drive without a directory gives no path: the name stands in.
      {Status::failed(platform, Operation::kOpenWriteKeep, "Q:VESKOR.BAK", "r"),
       "cannot create 'Q:VESKOR.BAK': r"},
      {Status::failed(platform, Operation::kCopy, "C:VESKOR.BAK.new-x", "r")
           .with_other(platform, "KALDER.DIC"),
       "cannot copy '/work/KALDER.DIC' to '/backups/VESKOR.BAK.new-x' "
       "(drive C:): r"},
      {Status::ended_early(platform, "KALDER.DIC", 3, 6),
       "cannot read '/work/KALDER.DIC': the file ended after 3 of 6 bytes"},
      {Status::not_locked(platform, Operation::kLock, "KALDER.DIC", true),
       "cannot lock '/work/KALDER.DIC': another program holds its lock"},
      {Status::no_memory(15000),
       "cannot allocate 15000 bytes of memory: not enough memory"},
      {Status::no_memory(0), "cannot allocate memory: not enough memory"},
      {Status::found(platform, "use %s as the backup", "C:VESKOR.BAK", "r"),
       "cannot use '/backups/VESKOR.BAK' (drive C:) as the backup: r"},
      {Status::told("block 1 is damaged"), "block 1 is damaged"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.describe(), c.line);
    EXPECT_EQ(c.status.ok(), c.line.empty()) << c.line;
  }
}

// A failure made on an open file names it by the name it was opened
// under, with the drive and the path behind it; one file's failures never
// name another, and a status about no file stays so.
TEST(Status, AFileNamesItsOwnFailures) {
  testing::TempDir dir;
  DriveMap drives;
  drives.set('C', dir.path());
  PosixPlatform platform(drives, dir.path());
  File backup;
  ASSERT_TRUE(platform.open_write("C:VESKOR.BAK", &backup).ok());
  File list;
  ASSERT_TRUE(platform.open_write("KALDER.ADD", &list).ok());
  EXPECT_EQ(backup.failure(Operation::kSeek, "r").describe(),
            "cannot seek in '" + dir.file("VESKOR.BAK") + "' (drive C:): r");
  EXPECT_EQ(list.failure(Operation::kRead, "r").describe(),
            "cannot read '" + dir.file("KALDER.ADD") + "': r");
  EXPECT_EQ(list.ended_early(3, 6).describe(),
            "cannot read '" + dir.file("KALDER.ADD") +
                "': the file ended after 3 of 6 bytes");
  EXPECT_EQ(Status::no_memory(8).describe(),
            "cannot allocate 8 bytes of memory: not enough memory");
}

}  // namespace
}  // namespace dorvant
