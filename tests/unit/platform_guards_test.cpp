// The platform services that guard a run's files: locks, file identity,
// permission bits, held stop signals and the refusal of files that are no
// regular files, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix_platform.h"
#include "platform/read_only_platform.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

Handle open_kept(Platform& platform, const char* name, uint32_t bits = 0644) {
  FileKind found;
  return platform.open_write_keep(name, bits, &found);
}

// The lock belongs to its handle: another handle, in this process too,
// cannot take it, and closing a third handle on the file keeps it.
TEST(PlatformGuards, LockBelongsToItsHandleUntilThatHandleCloses) {
  TempDir dir;
  dir.write("F", "x");
  PosixPlatform platform(DriveMap{}, dir.path());
  const Handle holder = platform.open_read("F", ReadMode::kBinary);
  const Handle other = open_kept(platform, "F");
  const Handle third = platform.open_read("F", ReadMode::kBinary);
  ASSERT_GT(holder, 0);
  ASSERT_GT(other, 0);
  ASSERT_GT(third, 0);
  EXPECT_EQ(platform.lock(holder), LockResult::kTaken);
  EXPECT_EQ(platform.lock(other), LockResult::kHeld);
  EXPECT_EQ(platform.close(third), 0);
  EXPECT_EQ(platform.lock(other), LockResult::kHeld);
  EXPECT_EQ(platform.close(holder), 0);
  EXPECT_EQ(platform.lock(other), LockResult::kTaken);
  EXPECT_EQ(platform.close(other), 0);
  EXPECT_EQ(dir.read("F"), "x");  // the keeping open emptied nothing
}

TEST(PlatformGuards, IdentityTellsFilesApartAndSeesChanges) {
  TempDir dir;
  dir.write("F", "abc");
  dir.write("G", "abc");
  ASSERT_EQ(::link(dir.file("F").c_str(), dir.file("HARD").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("F").c_str(), dir.file("SOFT").c_str()), 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  FileIdentity f, g, hard, soft, open;
  ASSERT_EQ(platform.identify_name("F", &f), 0);
  ASSERT_EQ(platform.identify_name("G", &g), 0);
  ASSERT_EQ(platform.identify_name("HARD", &hard), 0);
  ASSERT_EQ(platform.identify_name("SOFT", &soft), 0);
  EXPECT_FALSE(f.same_file(g));
  EXPECT_TRUE(f.same_file(hard));
  EXPECT_TRUE(f.same_file(soft));
  const Handle handle = platform.open_read("SOFT", ReadMode::kBinary);
  ASSERT_EQ(platform.identify(handle, &open), 0);
  EXPECT_TRUE(open.unchanged_since(f));
  EXPECT_EQ(open.size, 3);
  platform.close(handle);
  dir.write("F", "abcd");
  FileIdentity grown;
  ASSERT_EQ(platform.identify_name("F", &grown), 0);
  EXPECT_TRUE(grown.same_file(f));
  EXPECT_FALSE(grown.unchanged_since(f));
  EXPECT_EQ(platform.identify_name("MISSING", &grown), -1);
}

TEST(PlatformGuards, PermissionBitsAreSetWithinTheUmask) {
  TempDir dir;
  dir.write("F", "x");
  PosixPlatform platform(DriveMap{}, dir.path());
  const mode_t before = ::umask(027);
  const Handle handle = open_kept(platform, "F");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(platform.set_permissions(handle, 0666), 0);
  FileIdentity identity;
  ASSERT_EQ(platform.identify(handle, &identity), 0);
  EXPECT_EQ(identity.permissions, 0640u);
  EXPECT_EQ(platform.set_permissions(handle, 04755), 0);  // no set-user bit
  ASSERT_EQ(platform.identify(handle, &identity), 0);
  EXPECT_EQ(identity.permissions, 0750u);
  EXPECT_EQ(::umask(before), 027);  // the umask is as it was
  platform.close(handle);
}

TEST(PlatformGuards, HeldSignalIsGivenOnReleaseAndTakesNoFurtherEffect) {
  PosixPlatform platform(DriveMap{});
  platform.hold_signals();
  EXPECT_EQ(platform.release_signals(), 0);
  platform.hold_signals();
  ::raise(SIGTERM);  // would end the test process were it not held
  ::raise(SIGHUP);
  EXPECT_EQ(platform.release_signals(), SIGTERM);
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGTERM), 0);
  EXPECT_EQ(sigismember(&pending, SIGHUP), 0);
  EXPECT_EQ(platform.release_signals(), 0);  // not held now: nothing
}

TEST(PlatformGuards, FilesThatAreNoRegularFilesDoNotOpen) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("DIR").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.file("DEVICE").c_str()), 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  for (const char* name : {"FIFO", "DIR", "DEVICE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform.open_read(name, ReadMode::kBinary), -1);
    EXPECT_EQ(open_kept(platform, name), -1);
    EXPECT_EQ(platform.open_write(name), -1);
  }
  // A FIFO with a reader would take a writer; it is still refused.
  const int reader = ::open(dir.file("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(platform.open_write("FIFO"), -1);
  ::close(reader);
}

// The open that keeps its file never follows a link and never waits on a
// FIFO, and says what stood in its way; what it refuses is left as it was.
TEST(PlatformGuards, KeptOpenSaysWhatStandsUnderTheName) {
  TempDir dir;
  dir.write("TARGET", "someone's file");
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("DIR").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir.file("TARGET").c_str(), dir.file("LINK").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("GONE").c_str(), dir.file("DANGLING").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.file("DEVICE").c_str()), 0);
  const int reader = ::open(dir.file("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  struct Case {
    const char* name;
    FileKind found;
  } const cases[] = {
      {"LINK", FileKind::kSymbolicLink},  {"DANGLING", FileKind::kSymbolicLink},
      {"DEVICE", FileKind::kSymbolicLink}, {"DIR", FileKind::kDirectory},
      {"FIFO", FileKind::kOther},  // with a reader, which a writer would reach
      {"NOPE/F", FileKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileKind found = FileKind::kRegular;
    EXPECT_EQ(platform.open_write_keep(c.name, 0644, &found), -1);
    EXPECT_EQ(found, c.found);
  }
  ::close(reader);
  FileKind found = FileKind::kNone;
  EXPECT_EQ(platform.open_write_keep("FIFO", 0644, &found), -1);  // no reader
  EXPECT_EQ(found, FileKind::kOther);
  EXPECT_EQ(dir.read("TARGET"), "someone's file");
  EXPECT_FALSE(dir.exists("GONE"));
}

// A new file is made with the bits asked for, less the umask's; an
// existing one keeps its bytes until it is emptied through the handle, a
// write held back included; the identity tells its names and owner.
TEST(PlatformGuards, KeptOpenCreatesWithTheBitsAndEmptiesThroughItsHandle) {
  TempDir dir;
  PosixPlatform platform(DriveMap{}, dir.path());
  const mode_t before = ::umask(022);
  struct Case {
    uint32_t bits;
    mode_t umask_bits;
    uint32_t expected;
  } const cases[] = {{0600, 022, 0600}, {0644, 022, 0644}, {0644, 077, 0600},
                     {0666, 022, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " under " + std::to_string(c.umask_bits));
    ::umask(c.umask_bits);
    const Handle handle = open_kept(platform, "NEW", c.bits);
    ::umask(022);
    ASSERT_GT(handle, 0);
    FileIdentity identity;
    ASSERT_EQ(platform.identify(handle, &identity), 0);
    EXPECT_EQ(identity.permissions, c.expected);
    EXPECT_EQ(identity.names, 1u);
    EXPECT_TRUE(identity.runner_owns);
    platform.close(handle);
    ASSERT_EQ(::unlink(dir.file("NEW").c_str()), 0);
  }
  ::umask(before);

  dir.write("OLD", "older bytes");
  ASSERT_EQ(::chmod(dir.file("OLD").c_str(), 0640), 0);
  ASSERT_EQ(::link(dir.file("OLD").c_str(), dir.file("SECOND").c_str()), 0);
  const Handle handle = open_kept(platform, "OLD", 0600);
  ASSERT_GT(handle, 0);
  FileIdentity identity;
  ASSERT_EQ(platform.identify(handle, &identity), 0);
  EXPECT_EQ(identity.permissions, 0640u);  // an existing file keeps its bits
  EXPECT_EQ(identity.names, 2u);
  EXPECT_EQ(dir.read("OLD"), "older bytes");
  const uint8_t held[] = {'x', 'y'};
  ASSERT_EQ(platform.write(handle, held, 2), 2);  // held back in the window
  EXPECT_EQ(platform.truncate(handle), 0);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  ASSERT_EQ(platform.write(handle, bytes, 3), 3);
  ASSERT_EQ(platform.close(handle), 0);
  EXPECT_EQ(dir.read("OLD"), "new");
  const Handle reading = platform.open_read("OLD", ReadMode::kBinary);
  EXPECT_EQ(platform.truncate(reading), -1);  // only a handle that writes
  platform.close(reading);
  EXPECT_EQ(dir.read("OLD"), "new");
}

// Each failure gives its own reason: a drive that was missing before says
// nothing of a file that is no regular file, and a dry run's refusal
// nothing of a failure of the platform beneath it.
TEST(PlatformGuards, AFailureReasonIsThatOfTheLastFailure) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0644), 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  EXPECT_EQ(platform.open_read("Q:VESKOR.BAK", ReadMode::kBinary), -1);
  EXPECT_NE(platform.error_text().find("DORVANT_DRIVE_Q"), std::string::npos);
  EXPECT_EQ(platform.open_read("FIFO", ReadMode::kBinary), -1);
  EXPECT_EQ(platform.error_text().find("drive"), std::string::npos)
      << platform.error_text();

  ReadOnlyPlatform read_only(platform);
  EXPECT_EQ(read_only.remove("FIFO"), -1);
  EXPECT_EQ(read_only.last_error(), EROFS);
  EXPECT_EQ(read_only.open_read("MISSING", ReadMode::kBinary), -1);
  EXPECT_EQ(read_only.last_error(), ENOENT);
  EXPECT_EQ(read_only.error_text(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace dorvant::testing
