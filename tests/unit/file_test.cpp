// Open files as objects: each closes itself when it goes, moves without
// being closed, and every failure on it is a Status that names the
// operation, the file by the program's name and the system's reason.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/read_only_platform.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"

namespace dorvant::testing {
namespace {

const uint8_t kBytes[] = {'a', 'b', 'c', 'd', 'e', 'f'};

TEST(File, ClosesItselfWhenItGoesAndMovesWithoutClosing) {
  MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = "dictionary";
  {
    File outer;
    EXPECT_FALSE(outer.is_open());
    {
      File inner;
      ASSERT_TRUE(
          memory.open_read("KALDER.DIC", ReadMode::kBinary, &inner).ok());
      EXPECT_EQ(memory.open_handles(), 1);
      outer = std::move(inner);
      EXPECT_FALSE(inner.is_open());
    }
    // The moved-from File went; the file stays open in the other.
    EXPECT_EQ(memory.open_handles(), 1);
    EXPECT_EQ(outer.name(), "KALDER.DIC");
    uint8_t read[4];
    EXPECT_TRUE(outer.read_exactly(read, 4).ok());
    // Opening another into it closes the first.
    ASSERT_TRUE(
        memory.open_read("KALDER.DIC", ReadMode::kBinary, &outer).ok());
    EXPECT_EQ(memory.open_handles(), 1);
  }
  EXPECT_EQ(memory.open_handles(), 0);

  File closed;
  ASSERT_TRUE(memory.open_write("NEW", &closed).ok());
  EXPECT_TRUE(closed.close().ok());
  EXPECT_FALSE(closed.is_open());
  EXPECT_TRUE(closed.close().ok()) << "a second close has nothing to do";
  EXPECT_EQ(memory.open_handles(), 0);
}

// Each operation failed where it is called: the status names it and the
// file by the name it was opened under (with the drive letter, which the
// in-memory C: keeps as its path), the other file of a copy or rename.
TEST(File, AFailedOperationNamesItselfAndTheFile) {
  struct Case {
    Op op;  // the operation made to fail: the act's first
    Fault fault;
    std::function<Status(FileSystem&, File&, File&)> act;
    std::string cause;
    int error;
  };
  const Case cases[] = {
      {Op::kOpenRead, Fault::kFail,
       [](FileSystem& files, File& file, File&) {
         return files.open_read("C:KALDER.DIC", ReadMode::kBinary, &file);
       },
       "cannot open 'KALDER.DIC' (drive C:): Input/output error", 5},
      {Op::kRead, Fault::kFail,
       [](FileSystem&, File& file, File&) {
         uint8_t bytes[3];
         int32_t got = 0;
         return file.read(bytes, 3, &got);
       },
       "cannot read 'KALDER.DIC' (drive C:): Input/output error", 5},
      {Op::kRead, Fault::kShort,
       [](FileSystem&, File& file, File&) {
         uint8_t bytes[6];
         return file.read_exactly(bytes, 6);
       },
       "cannot read 'KALDER.DIC' (drive C:): the file ended after 3 of 6 "
       "bytes",
       0},
      {Op::kWrite, Fault::kShort,
       [](FileSystem&, File&, File& target) {
         int32_t put = -1;
         Status status = target.write(kBytes, 6, &put);
         EXPECT_EQ(put, 3);  // what a caller that keeps the rest must know
         return status;
       },
       "cannot write 'NEW': No space left on device (3 of 6 bytes written)",
       28},
      {Op::kCopy, Fault::kDiskFull,
       [](FileSystem&, File& file, File& target) {
         int32_t copied = 0;
         return target.copy_from(file, 6, &copied);
       },
       "cannot copy 'KALDER.DIC' to 'NEW': No space left on device", 28},
      {Op::kSeek, Fault::kFail,
       [](FileSystem&, File& file, File&) {
         return file.seek(2, SeekFrom::kStart);
       },
       "cannot seek in 'KALDER.DIC' (drive C:): Input/output error", 5},
      {Op::kFlush, Fault::kFail,
       [](FileSystem&, File&, File& target) { return target.flush(); },
       "cannot flush 'NEW' to the disk: Input/output error", 5},
      {Op::kLock, Fault::kFail,
       [](FileSystem&, File& file, File&) {
         bool held = true;
         Status status = file.lock(&held);
         EXPECT_FALSE(held);
         return status;
       },
       "cannot lock 'KALDER.DIC' (drive C:): Input/output error", 5},
      {Op::kClose, Fault::kFail,
       [](FileSystem&, File&, File& target) { return target.close(); },
       "cannot close 'NEW': Input/output error", 5},
      {Op::kRename, Fault::kFail,
       [](FileSystem& files, File&, File&) {
         return files.rename("NEW", "C:VESKOR.BAK");
       },
       "cannot rename 'NEW' to 'VESKOR.BAK' (drive C:): Input/output error",
       5},
      {Op::kRemove, Fault::kFail,
       [](FileSystem& files, File&, File&) { return files.remove("NEW"); },
       "cannot remove 'NEW': Input/output error", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(op_name(c.op)) + ", " + fault_name(c.fault));
    MemoryPlatform memory;
    memory.files()["KALDER.DIC"] = "abcdef";
    FaultPlatform fault(memory);
    File file;
    File target;
    if (c.op != Op::kOpenRead) {
      ASSERT_TRUE(
          fault.open_read("C:KALDER.DIC", ReadMode::kBinary, &file).ok());
      ASSERT_TRUE(fault.open_write("NEW", &target).ok());
    }
    // The act's first operation is the one it is about.
    fault.fail_at(fault.operation_count() + 1, c.fault);
    const Status status = c.act(fault, file, target);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.describe(), c.cause);
    EXPECT_EQ(status.error(), c.error);
  }
}

// The read-only platform refuses what the list marks as changing the
// disk, whatever the call that reaches it, and passes the rest on.
TEST(File, ADryRunRefusesEveryChangeAndReadsOn) {
  MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = "abcdef";
  ReadOnlyPlatform read_only(memory);
  FileSystem& files = read_only;
  File file;
  ASSERT_TRUE(files.open_read("KALDER.DIC", ReadMode::kBinary, &file).ok());
  uint8_t bytes[6];
  EXPECT_TRUE(file.read_exactly(bytes, 6).ok());
  FileIdentity identity;
  EXPECT_TRUE(files.identify_name("KALDER.DIC", &identity).ok());
  EXPECT_TRUE(file.lock_window(WindowLock::kShared, false).ok());

  File other;
  FileKind found = FileKind::kRegular;
  const std::vector<std::pair<std::string, Status>> refused = {
      {"open_write", files.open_write("NEW", &other)},
      {"open_write_keep",
       files.open_write_keep("KALDER.DIC", 0644, &found, &other)},
      {"open_update", files.open_update("KALDER.DIC", &other)},
      {"create_temporary", files.create_temporary("T", &other)},
      {"write", file.write(kBytes, 6)},
      {"truncate", file.truncate()},
      {"flush", file.flush()},
      {"set_permissions", file.set_permissions(0600)},
      {"remove", files.remove("KALDER.DIC")},
      {"rename", files.rename("KALDER.DIC", "OTHER")},
      {"flush_directory", files.flush_directory("KALDER.DIC")},
      {"exclusive window", file.lock_window(WindowLock::kExclusive, false)},
  };
  for (const auto& [call, status] : refused) {
    EXPECT_FALSE(status.ok()) << call;
    EXPECT_EQ(status.reason(), "a dry run changes no file") << call;
  }
  EXPECT_EQ(found, FileKind::kNone) << "a refused open found nothing";
  EXPECT_FALSE(other.is_open());
  EXPECT_EQ(memory.contents("KALDER.DIC"), "abcdef");
  EXPECT_FALSE(memory.exists("NEW"));
}

}  // namespace
}  // namespace dorvant::testing
