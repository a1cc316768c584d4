// The platform services that guard a run's files: locks, file identity,
// permission bits, temporary files made new, held stop signals, the
// refusal of files that are no regular files (and the stream that reads
// them) and the memory of a failed deferred write, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_calls.h"
#include "platform/posix_platform.h"
#include "platform/read_only_platform.h"
#include "support/fault_file_calls.h"
#include "support/memory_platform.h"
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

// The window lock, step by step on four handles of one file (w and v
// opened for writing, r and s for reading), on the real system and in
// memory: both must give the same answers.
struct WindowStep {
  enum Kind { kShared, kExclusive, kUnlock, kClose, kFlock } kind;
  char handle;   // 'w', 'v', 'r' or 's'
  int expected;  // a LockResult's value, or what unlock and close give
};

std::vector<int> window_steps(Platform& platform,
                              const std::vector<WindowStep>& steps) {
  const Handle handles[] = {
      open_kept(platform, "F"), open_kept(platform, "F"),
      platform.open_read("F", ReadMode::kBinary),
      platform.open_read("F", ReadMode::kBinary)};
  for (Handle handle : handles) EXPECT_GT(handle, 0);
  std::vector<int> results;
  for (const WindowStep& step : steps) {
    const Handle handle =
        handles[std::string("wvrs").find(step.handle)];
    switch (step.kind) {
      case WindowStep::kShared:
      case WindowStep::kExclusive:
        results.push_back(static_cast<int>(platform.lock_window(
            handle,
            step.kind == WindowStep::kShared ? WindowLock::kShared
                                             : WindowLock::kExclusive,
            false)));
        break;
      case WindowStep::kUnlock:
        results.push_back(platform.unlock_window(handle));
        break;
      case WindowStep::kClose:
        results.push_back(platform.close(handle));
        break;
      case WindowStep::kFlock:
        results.push_back(static_cast<int>(platform.lock(handle)));
        break;
    }
  }
  for (Handle handle : handles) platform.close(handle);
  return results;
}

TEST(PlatformGuards, WindowLockIsSharedAmongReadersAndExclusiveForOneWriter) {
  constexpr int kTaken = static_cast<int>(LockResult::kTaken);
  constexpr int kHeld = static_cast<int>(LockResult::kHeld);
  constexpr int kFailed = static_cast<int>(LockResult::kFailed);
  using S = WindowStep;
  const std::vector<WindowStep> steps = {
      {S::kShared, 'r', kTaken},
      {S::kShared, 's', kTaken},     // readers together
      {S::kExclusive, 'w', kHeld},   // no writer while one reads
      {S::kExclusive, 'r', kFailed},  // a reading handle never writes
      {S::kShared, 'w', kFailed},     // nor a writing one reads
      {S::kUnlock, 'r', 0},
      {S::kExclusive, 'w', kHeld},   // s still reads
      {S::kClose, 's', 0},           // a close gives the lock up
      {S::kExclusive, 'w', kTaken},
      {S::kShared, 'r', kHeld},
      {S::kExclusive, 'v', kHeld},
      {S::kFlock, 'v', kTaken},      // the updaters' lock is apart from it
      {S::kFlock, 'w', kHeld},
      {S::kUnlock, 'w', 0},
      {S::kUnlock, 'w', 0},          // nothing held: nothing to do
      {S::kShared, 'r', kTaken},
      {S::kExclusive, 'v', kHeld},
  };
  std::vector<int> expected;
  for (const WindowStep& step : steps) expected.push_back(step.expected);

  TempDir dir;
  dir.write("F", "x");
  PosixPlatform posix(DriveMap{}, dir.path());
  EXPECT_EQ(window_steps(posix, steps), expected) << "on the real system";
  MemoryPlatform memory;
  memory.files()["F"] = "x";
  EXPECT_EQ(window_steps(memory, steps), expected) << "in memory";

  // A dry run's platform reads under the lock and never takes it to write.
  ReadOnlyPlatform read_only(posix);
  const Handle handle = posix.open_read("F", ReadMode::kBinary);
  EXPECT_EQ(read_only.lock_window(handle, WindowLock::kExclusive, false),
            LockResult::kFailed);
  EXPECT_EQ(read_only.last_error(), EROFS);
  EXPECT_EQ(read_only.lock_window(handle, WindowLock::kShared, false),
            LockResult::kTaken);
  const Handle writer = open_kept(posix, "F");
  EXPECT_EQ(posix.lock_window(writer, WindowLock::kExclusive, false),
            LockResult::kHeld);
  EXPECT_EQ(read_only.unlock_window(handle), 0);
  EXPECT_EQ(posix.lock_window(writer, WindowLock::kExclusive, false),
            LockResult::kTaken);
  posix.close(writer);
  posix.close(handle);
}

// A wait lasts until the holder gives the lock up, and what the holder
// wrote before is there to read. Two platforms stand for two programs.
TEST(PlatformGuards, WindowLockWaitEndsWhenTheHolderLetsGo) {
  TempDir dir;
  dir.write("F", "old");
  PosixPlatform holder_platform(DriveMap{}, dir.path());
  PosixPlatform reader_platform(DriveMap{}, dir.path());
  const Handle holder = open_kept(holder_platform, "F");
  const Handle reader = reader_platform.open_read("F", ReadMode::kBinary);
  ASSERT_GT(holder, 0);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(holder_platform.lock_window(holder, WindowLock::kExclusive, true),
            LockResult::kTaken);
  EXPECT_EQ(reader_platform.lock_window(reader, WindowLock::kShared, false),
            LockResult::kHeld);

  std::mutex mutex;
  std::condition_variable changed;
  bool asking = false;
  bool released = false;
  bool released_first = false;
  LockResult waited = LockResult::kFailed;
  std::thread waiter([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      asking = true;
    }
    changed.notify_all();
    waited = reader_platform.lock_window(reader, WindowLock::kShared, true);
    std::lock_guard<std::mutex> lock(mutex);
    released_first = released;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return asking; });
  }
  // Time for a lock that does not wait to come back wrongly; a lock that
  // waits passes however long this is.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(holder_platform.truncate(holder), 0);
  const std::string fresh = "new and whole";
  ASSERT_EQ(holder_platform.write(
                holder, reinterpret_cast<const uint8_t*>(fresh.data()),
                static_cast<uint16_t>(fresh.size())),
            static_cast<int32_t>(fresh.size()));
  ASSERT_EQ(holder_platform.flush_to_disk(holder), 0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  ASSERT_EQ(holder_platform.unlock_window(holder), 0);
  waiter.join();
  EXPECT_EQ(waited, LockResult::kTaken);
  EXPECT_TRUE(released_first) << "the wait ended before the holder let go";
  uint8_t bytes[32];
  const int32_t got = reader_platform.read(reader, bytes, sizeof bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got > 0 ? got : 0),
            fresh);
  // The writer waits for the reader in turn.
  EXPECT_EQ(holder_platform.lock_window(holder, WindowLock::kExclusive, false),
            LockResult::kHeld);
  holder_platform.close(holder);
  reader_platform.close(reader);
}

// In memory nothing else runs while a lock waits: a hook stands for the
// other program, and a wait that nothing could end fails.
TEST(PlatformGuards, MemoryWindowWaitEndsOnlyByTheHook) {
  MemoryPlatform memory;
  memory.files()["F"] = "x";
  const Handle holder = open_kept(memory, "F");
  const Handle reader = memory.open_read("F", ReadMode::kBinary);
  ASSERT_EQ(memory.lock_window(holder, WindowLock::kExclusive, true),
            LockResult::kTaken);
  EXPECT_EQ(memory.lock_window(reader, WindowLock::kShared, true),
            LockResult::kFailed);
  EXPECT_EQ(memory.last_error(), EDEADLK);
  int waits = 0;
  memory.on_window_wait([&] {
    ++waits;
    memory.close(holder);
  });
  EXPECT_EQ(memory.lock_window(reader, WindowLock::kShared, true),
            LockResult::kTaken);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(memory.lock_window(reader, WindowLock::kShared, true),
            LockResult::kTaken);  // nothing in the way: no wait
  EXPECT_EQ(waits, 1);
  memory.close(reader);
}

TEST(PlatformGuards, IdentityTellsFilesApartAndSeesChanges) {
  TempDir dir;
  dir.write("F", "abc");
  dir.write("G", "abc");
  ASSERT_EQ(::link(dir.file("F").c_str(), dir.file("HARD").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("F").c_str(), dir.file("SOFT").c_str()), 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  FileIdentity f, g, hard, soft, open;
  ASSERT_EQ(platform.platform().identify_name("F", &f), 0);
  ASSERT_EQ(platform.platform().identify_name("G", &g), 0);
  ASSERT_EQ(platform.platform().identify_name("HARD", &hard), 0);
  ASSERT_EQ(platform.platform().identify_name("SOFT", &soft), 0);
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
  ASSERT_EQ(platform.platform().identify_name("F", &grown), 0);
  EXPECT_TRUE(grown.same_file(f));
  EXPECT_FALSE(grown.unchanged_since(f));
  EXPECT_EQ(platform.platform().identify_name("MISSING", &grown), -1);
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
  // Exactly: the umask takes nothing away.
  EXPECT_EQ(platform.set_exact_permissions(handle, 0666), 0);
  ASSERT_EQ(platform.identify(handle, &identity), 0);
  EXPECT_EQ(identity.permissions, 0666u);
  EXPECT_EQ(::umask(before), 027);  // the umask is as it was
  platform.close(handle);
}

// Puts something under each of the first names that a create tries, just
// before the create, as another user who raced for the name would.
class NameTaker : public FileCalls {
 public:
  NameTaker(std::function<void(const std::string&)> take, int names)
      : take_(std::move(take)), names_(names) {}

  int open(const char* path, int flags, mode_t mode) override {
    tried.push_back(path);
    if (static_cast<int>(tried.size()) <= names_) take_(path);
    return FileCalls::open(path, flags, mode);
  }

  std::vector<std::string> tried;  // the paths, in order

 private:
  std::function<void(const std::string&)> take_;
  int names_;
};

// A temporary file is made new: whatever holds a name it tries (a link
// to a file elsewhere, a link to nothing, a file, a directory) stays as
// it was and another name is tried. The file made is its user's alone,
// whatever the umask, and its name the prefix and random letters.
TEST(PlatformGuards, TemporaryFileIsMadeNewUnderAnotherNameThanAnyTaken) {
  struct Obstacle {
    const char* name;
    std::function<void(const TempDir& outside, const std::string& path)> put;
    // Whether path and what it leads to are as put there.
    std::function<bool(const TempDir& outside, const std::string& path)> kept;
  };
  const auto link_to = [](const std::string& to, const std::string& path) {
    ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0);
  };
  const auto links_to = [](const std::string& to, const std::string& path) {
    char held[4096];
    const ssize_t length = ::readlink(path.c_str(), held, sizeof held);
    return length > 0 && std::string(held, static_cast<size_t>(length)) == to;
  };
  const Obstacle obstacles[] = {
      {"a link to a file elsewhere",
       [&](const TempDir& outside, const std::string& path) {
         link_to(outside.file("victim"), path);
       },
       [&](const TempDir& outside, const std::string& path) {
         return links_to(outside.file("victim"), path) &&
                outside.read("victim") == "someone else's";
       }},
      {"a link to nothing",
       [&](const TempDir& outside, const std::string& path) {
         link_to(outside.file("nothing"), path);
       },
       [&](const TempDir& outside, const std::string& path) {
         return links_to(outside.file("nothing"), path) &&
                !outside.exists("nothing");
       }},
      {"a file",
       [](const TempDir&, const std::string& path) {
         write_file(path, "someone else's");
       },
       [](const TempDir&, const std::string& path) {
         return read_file(path) == "someone else's";
       }},
      {"a directory",
       [](const TempDir&, const std::string& path) {
         ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
       },
       [](const TempDir&, const std::string& path) {
         struct stat status;
         return ::lstat(path.c_str(), &status) == 0 &&
                S_ISDIR(status.st_mode);
       }},
  };
  const std::string letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (const Obstacle& obstacle : obstacles) {
    SCOPED_TRACE(obstacle.name);
    TempDir dir;
    TempDir outside;
    outside.write("victim", "someone else's");
    NameTaker taker(
        [&](const std::string& path) { obstacle.put(outside, path); }, 3);
    PosixPlatform platform(DriveMap{}, dir.path(), taker);
    const mode_t umask_before = ::umask(0);
    std::string name;
    const Handle handle = platform.create_temporary("T.tmp", &name);
    ::umask(umask_before);
    ASSERT_GT(handle, 0) << platform.error_text();
    EXPECT_EQ(platform.write(handle, reinterpret_cast<const uint8_t*>("new"), 3),
              3);
    FileIdentity identity;
    ASSERT_EQ(platform.identify(handle, &identity), 0);
    EXPECT_EQ(identity.permissions, 0600u);
    ASSERT_EQ(platform.close(handle), 0);

    ASSERT_EQ(taker.tried.size(), 4u);
    EXPECT_EQ(taker.tried.back(), dir.file(name));
    ASSERT_EQ(name.size(), std::string("T.tmp").size() + 12) << name;
    EXPECT_EQ(name.rfind("T.tmp", 0), 0u) << name;
    EXPECT_EQ(name.find_first_not_of(letters, 5), std::string::npos) << name;
    EXPECT_EQ(dir.read(name), "new");
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NE(taker.tried[i], taker.tried.back());
      EXPECT_TRUE(obstacle.kept(outside, taker.tried[i])) << taker.tried[i];
    }
    EXPECT_EQ(outside.read("victim"), "someone else's");
  }

  // Every name taken: the create gives up, having made nothing.
  TempDir dir;
  TempDir outside;
  NameTaker taker([&](const std::string& path) { obstacles[0].put(outside, path); },
                  1 << 20);
  PosixPlatform platform(DriveMap{}, dir.path(), taker);
  std::string name;
  EXPECT_EQ(platform.create_temporary("T.tmp", &name), -1);
  EXPECT_EQ(platform.last_error(), EEXIST);
  EXPECT_GT(taker.tried.size(), 1u);
  EXPECT_FALSE(outside.exists("victim"));
  for (const std::string& path : taker.tried) {
    struct stat status;
    EXPECT_TRUE(::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
  }

  // A dry run makes none, nor changes bits.
  ReadOnlyPlatform read_only(platform);
  EXPECT_EQ(read_only.create_temporary("T.tmp", &name), -1);
  EXPECT_EQ(read_only.last_error(), EROFS);
  EXPECT_EQ(read_only.set_exact_permissions(5, 0600), -1);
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

// A stream reads a pipe to its end, forward only; a regular file opened
// so is read as in binary mode, and a directory is still refused.
TEST(PlatformGuards, StreamReadsAPipeToItsEndAndARegularFileAsItIs) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("DIR").c_str(), 0755), 0);
  dir.write("FILE", "regular\n");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string text(70000, 'x');  // more than one read of the pipe
  PosixPlatform platform(DriveMap{}, dir.path());
  PosixPlatform anywhere{DriveMap{}};  // names as they are
  // The pipe has its writer: the open does not wait.
  const std::string pipe_name = "/proc/self/fd/" + std::to_string(ends[0]);
  const Handle pipe = anywhere.open_read(pipe_name.c_str(), ReadMode::kStream);
  ASSERT_GE(pipe, 0) << anywhere.error_text();
  std::thread writer([&] {
    for (size_t done = 0; done < text.size();) {
      const ssize_t put = ::write(ends[1], text.data() + done, text.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::close(ends[1]);
  });
  std::string got;
  uint8_t buffer[4096];
  int32_t n;
  while ((n = anywhere.read(pipe, buffer, sizeof buffer)) > 0) {
    // Whole reads until the end: a pipe's part-fills are read on.
    if (got.size() + sizeof buffer <= text.size()) {
      EXPECT_EQ(n, 4096);
    }
    got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  writer.join();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, text);
  EXPECT_EQ(anywhere.size(pipe), -1);
  EXPECT_EQ(anywhere.last_error(), ESPIPE);
  EXPECT_EQ(anywhere.seek(pipe, 0, SeekFrom::kStart), -1);
  EXPECT_EQ(anywhere.close(pipe), 0);
  ::close(ends[0]);

  const Handle file = platform.open_read("FILE", ReadMode::kStream);
  ASSERT_GE(file, 0);
  EXPECT_EQ(platform.size(file), 8);
  EXPECT_EQ(platform.read(file, buffer, sizeof buffer), 8);
  EXPECT_EQ(platform.seek(file, 0, SeekFrom::kStart), 0);
  platform.close(file);
  EXPECT_EQ(platform.open_read("DIR", ReadMode::kStream), -1);
  EXPECT_EQ(platform.last_error(), EISDIR);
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
    FileKind found = FileKind::kRegular;
    const Handle handle = platform.open_write_keep("NEW", c.bits, &found);
    ::umask(022);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(found, FileKind::kNone);  // made by this open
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
  FileKind found = FileKind::kNone;
  const Handle handle = platform.open_write_keep("OLD", 0600, &found);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(found, FileKind::kRegular);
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

  // A dry run neither makes nor empties one.
  ReadOnlyPlatform read_only(platform);
  const Handle writing = open_kept(platform, "OLD");
  EXPECT_EQ(read_only.truncate(writing), -1);
  EXPECT_EQ(read_only.last_error(), EROFS);
  EXPECT_EQ(open_kept(read_only, "NEWER"), -1);
  platform.close(writing);
  EXPECT_EQ(dir.read("OLD"), "new");
  EXPECT_FALSE(dir.exists("NEWER"));
}

// Reads and writes of half a window or more bypass the window; bytes
// held in it, or read into it before, never hide or undo them.
TEST(PlatformGuards, LargeReadsAndWritesMeetTheWindowsBytesInOrder) {
  TempDir dir;
  const std::string old_bytes(50000, 'o');
  dir.write("FILE", old_bytes);
  PosixPlatform platform(DriveMap{}, dir.path());
  const Handle handle = platform.open_update("FILE");
  ASSERT_GT(handle, 0);
  std::vector<uint8_t> got(50000);
  // A small read fills the window with the old bytes; a large write over
  // them goes to the file, and the next read sees it.
  ASSERT_EQ(platform.read(handle, got.data(), 10), 10);
  ASSERT_EQ(platform.seek(handle, 0, SeekFrom::kStart), 0);
  const std::vector<uint8_t> large(40000, 'L');
  ASSERT_EQ(platform.write(handle, large.data(), 40000), 40000);
  ASSERT_EQ(platform.seek(handle, 0, SeekFrom::kStart), 0);
  ASSERT_EQ(platform.read(handle, got.data(), 10), 10);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 10), std::string(10, 'L'));
  // Small bytes held back, then a large write after them: both land, in
  // order.
  ASSERT_EQ(platform.seek(handle, 0, SeekFrom::kStart), 0);
  const uint8_t small[] = {'s', 's', 's'};
  ASSERT_EQ(platform.write(handle, small, 3), 3);
  ASSERT_EQ(platform.write(handle, large.data(), 40000), 40000);
  // A large read after a small held write reads what was written.
  ASSERT_EQ(platform.seek(handle, 0, SeekFrom::kStart), 0);
  ASSERT_EQ(platform.write(handle, small, 2), 2);
  ASSERT_EQ(platform.seek(handle, 0, SeekFrom::kStart), 0);
  ASSERT_EQ(platform.read(handle, got.data(), 50000), 50000);
  const std::string expected =
      "ss" + std::string(1, 's') + std::string(40000, 'L') +
      std::string(50000 - 40003, 'o');
  EXPECT_EQ(std::string(got.begin(), got.end()), expected);
  ASSERT_EQ(platform.close(handle), 0);
  EXPECT_EQ(dir.read("FILE"), expected);
}

// Written bytes held back in a handle's window and then not stored fail
// the call that delivers them, and every later write, copy, seek, size,
// flush and close of that handle with the same error: a caller that went
// on could otherwise be told that bytes after the lost ones were stored,
// over a hole.
TEST(PlatformGuards, AFailedDeferredWriteFailsEveryLaterCallOfItsHandle) {
  struct Later {
    const char* name;
    std::function<int32_t(Platform&, Handle handle, Handle source)> call;
  } const later[] = {
      {"write", [](Platform& p, Handle h, Handle) {
         const uint8_t more[] = {'m', 'o', 'r', 'e'};
         return p.write(h, more, 4);
       }},
      {"copy", [](Platform& p, Handle h, Handle source) {
         return p.copy(source, h, 6);
       }},
      {"seek", [](Platform& p, Handle h, Handle) {
         return p.seek(h, 0, SeekFrom::kStart);
       }},
      {"size", [](Platform& p, Handle h, Handle) { return p.size(h); }},
      {"flush", [](Platform& p, Handle h, Handle) {
         return p.flush_to_disk(h);
       }},
      {"close", [](Platform& p, Handle h, Handle) { return p.close(h); }},
  };
  const std::pair<CallFault, int> faults[] = {{CallFault::kFail, EIO},
                                              {CallFault::kDiskFull,
                                               kErrorNoSpace}};
  for (const auto& [fault, error] : faults) {
    for (const Later& c : later) {
      SCOPED_TRACE(std::string(c.name) + " after a " +
                   call_fault_name(fault));
      TempDir dir;
      dir.write("SOURCE", "source");
      FaultFileCalls calls;
      calls.fail_nth(Call::kPwrite, 1, fault);  // the delivery below
      PosixPlatform platform(DriveMap{}, dir.path(), calls);
      const Handle source = platform.open_read("SOURCE", ReadMode::kBinary);
      const Handle handle = platform.open_write("OUT");
      ASSERT_GT(source, 0);
      ASSERT_GT(handle, 0);
      const uint8_t first[] = {'f', 'i', 'r', 's', 't'};
      ASSERT_EQ(platform.write(handle, first, 5), 5);  // held back
      ASSERT_EQ(platform.size(handle), -1);            // delivered: lost
      ASSERT_EQ(platform.last_error(), error);
      EXPECT_EQ(c.call(platform, handle, source), -1);
      EXPECT_EQ(platform.last_error(), error);
      if (std::string(c.name) != "close") {
        EXPECT_EQ(platform.close(handle), -1);
        EXPECT_EQ(platform.last_error(), error);
      }
      platform.close(source);
      EXPECT_EQ(dir.read("OUT"), "");
    }
  }
}

// Each call on a file, a lock or a name goes through the platform's file
// calls, and its failure is the failure of the operation that made it,
// with the system's reason; the one failure that means nothing (the close
// of a directory opened only to flush it) is absorbed.
TEST(PlatformGuards, EveryFileCallFailingFailsItsOperation) {
  struct Case {
    Call call;
    // Opens what the operation needs, calls arm() just before it, and
    // gives what it returned.
    std::function<int(PosixPlatform&, const std::function<void()>& arm)> act;
    int result;  // what the operation gives with the call failing
    int error;   // last_error() then; 0 where the operation passes
  };
  const auto opened = [](PosixPlatform& p, const char* name) {
    return p.open_read(name, ReadMode::kBinary);
  };
  const auto written = [](PosixPlatform& p) {
    const Handle h = p.open_write("OUT");
    const uint8_t bytes[] = {'o', 'u', 't'};
    return h > 0 && p.write(h, bytes, 3) == 3 ? h : -1;
  };
  const auto held = [](LockResult lock) {
    return lock == LockResult::kFailed ? -1 : 0;
  };
  const std::vector<Case> cases = {
      {Call::kOpen, [](PosixPlatform& p, auto& arm) {
         arm();
         return static_cast<int>(p.open_read("F", ReadMode::kBinary));
       }, -1, EIO},
      {Call::kFstat, [](PosixPlatform& p, auto& arm) {
         arm();
         return static_cast<int>(p.open_read("F", ReadMode::kBinary));
       }, -1, EIO},
      {Call::kFstat, [](PosixPlatform& p, auto& arm) {
         arm();
         return static_cast<int>(p.open_read("F", ReadMode::kStream));
       }, -1, EIO},
      {Call::kFcntl, [](PosixPlatform& p, auto& arm) {
         arm();
         return static_cast<int>(p.open_update("F"));
       }, -1, EIO},
      {Call::kPread, [&](PosixPlatform& p, auto& arm) {
         const Handle h = opened(p, "F");
         uint8_t buffer[8];
         arm();
         return static_cast<int>(p.read(h, buffer, sizeof buffer));
       }, -1, EIO},
      {Call::kRead, [](PosixPlatform& p, auto& arm) {
         // The test holds the FIFO's other end open, so the open does not
         // wait for a writer.
         const Handle h = p.open_read("FIFO", ReadMode::kStream);
         uint8_t buffer[1];
         arm();
         return static_cast<int>(p.read(h, buffer, sizeof buffer));
       }, -1, EIO},
      {Call::kPwrite, [&](PosixPlatform& p, auto& arm) {
         const Handle h = written(p);
         arm();
         return p.flush_to_disk(h);
       }, -1, EIO},
      {Call::kWrite, [](PosixPlatform& p, auto& arm) {
         FileKind found;
         const Handle h = p.open_append("OUT", 0644, &found);
         const uint8_t bytes[] = {'o', 'u', 't'};
         arm();
         return static_cast<int>(p.write(h, bytes, 3));
       }, -1, EIO},
      {Call::kCopyFileRange, [&](PosixPlatform& p, auto& arm) {
         const Handle from = opened(p, "BIG");
         const Handle to = p.open_write("OUT");
         arm();
         return static_cast<int>(p.copy(from, to, 70000));
       }, -1, EIO},
      {Call::kFsync, [&](PosixPlatform& p, auto& arm) {
         const Handle h = written(p);
         arm();
         return p.flush_to_disk(h);
       }, -1, EIO},
      {Call::kClose, [&](PosixPlatform& p, auto& arm) {
         const Handle h = opened(p, "F");
         arm();
         return p.close(h);
       }, -1, EIO},
      {Call::kClose, [](PosixPlatform& p, auto& arm) {
         arm();
         return p.platform().flush_directory("F");
       }, 0, 0},
      {Call::kFtruncate, [](PosixPlatform& p, auto& arm) {
         const Handle h = p.open_update("F");
         arm();
         return p.truncate(h);
       }, -1, EIO},
      {Call::kFlock, [&](PosixPlatform& p, auto& arm) {
         const Handle h = opened(p, "F");
         arm();
         return held(p.lock(h));
       }, -1, EIO},
      {Call::kFcntlLock, [&](PosixPlatform& p, auto& arm) {
         const Handle h = opened(p, "F");
         arm();
         return held(p.lock_window(h, WindowLock::kShared, false));
       }, -1, EIO},
      {Call::kFcntlLock, [&](PosixPlatform& p, auto& arm) {
         const Handle h = opened(p, "F");
         if (p.lock_window(h, WindowLock::kShared, false) !=
             LockResult::kTaken) {
           return 1;
         }
         arm();
         return p.unlock_window(h);
       }, -1, EIO},
      {Call::kStat, [](PosixPlatform& p, auto& arm) {
         FileIdentity identity;
         arm();
         return p.platform().identify_name("F", &identity);
       }, -1, EIO},
      {Call::kFstat, [&](PosixPlatform& p, auto& arm) {
         const Handle h = opened(p, "F");
         FileIdentity identity;
         arm();
         return p.identify(h, &identity);
       }, -1, EIO},
      {Call::kFchmod, [](PosixPlatform& p, auto& arm) {
         const Handle h = p.open_update("F");
         arm();
         return p.set_exact_permissions(h, 0600);
       }, -1, EIO},
      {Call::kRename, [](PosixPlatform& p, auto& arm) {
         arm();
         return p.platform().rename("F", "G");
       }, -1, EIO},
      {Call::kLink, [](PosixPlatform& p, auto& arm) {
         arm();
         return p.platform().link("F", "G");
       }, -1, EIO},
      {Call::kUnlink, [](PosixPlatform& p, auto& arm) {
         arm();
         return p.platform().remove("F");
       }, -1, EIO},
      {Call::kReadlink, [](PosixPlatform& p, auto& arm) {
         std::string target;
         arm();
         return p.platform().read_link("LINK", &target);
       }, -1, EIO},
      {Call::kGetentropy, [](PosixPlatform& p, auto& arm) {
         std::string name;
         arm();
         return static_cast<int>(p.create_temporary("T", &name));
       }, -1, EIO},
      // What stands under a name that refused to open cannot be seen:
      // the open's own reason stays, and nothing is taken to be there.
      {Call::kLstat, [](PosixPlatform& p, auto& arm) {
         FileKind found = FileKind::kRegular;
         arm();
         const Handle h = p.open_read_no_follow("LINK", &found);
         return h < 0 && found == FileKind::kNone ? -1 : 0;
       }, -1, ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(call_name(c.call));
    TempDir dir;
    dir.write("F", "file");
    dir.write("BIG", std::string(70000, 'b'));
    ASSERT_EQ(::symlink("F", dir.file("LINK").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0644), 0);
    const int fifo = ::open(dir.file("FIFO").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "x", 1), 1);  // what a read around the calls gets
    FaultFileCalls calls;
    PosixPlatform platform(DriveMap{}, dir.path(), calls);
    const auto made = [&calls](Call call) {
      return std::count_if(calls.log().begin(), calls.log().end(),
                           [call](const CallRecord& r) { return r.call == call; });
    };
    long before = -1;
    const auto arm = [&] {
      before = made(c.call);
      calls.fail_nth(c.call, static_cast<int>(before) + 1, CallFault::kFail);
    };
    EXPECT_EQ(c.act(platform, arm), c.result);
    ASSERT_GE(before, 0) << "never armed";
    EXPECT_GT(made(c.call), before) << "the operation made no such call";
    if (c.error != 0) {
      EXPECT_EQ(platform.last_error(), c.error);
    }
    ::close(fifo);
  }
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
  EXPECT_EQ(read_only.platform().remove("FIFO"), -1);
  EXPECT_EQ(read_only.last_error(), EROFS);
  EXPECT_EQ(read_only.open_read("MISSING", ReadMode::kBinary), -1);
  EXPECT_EQ(read_only.last_error(), ENOENT);
  EXPECT_EQ(read_only.error_text(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace dorvant::testing
