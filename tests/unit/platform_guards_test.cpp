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
// The file opened for reading, or none (and the test fails).
File reading(FileSystem& files, const char* name,
             ReadMode mode = ReadMode::kBinary) {
  File file;
  const Status opened = files.open_read(name, mode, &file);
  EXPECT_TRUE(opened.ok()) << opened.describe();
  return file;
}

Status open_kept(FileSystem& files, const char* name, File* file,
                 uint32_t bits = 0644) {
  FileKind found;
  return files.open_write_keep(name, bits, &found, file);
}

// The file opened for writing without emptying it, or none (and the test
// fails).
File kept(FileSystem& files, const char* name) {
  File file;
  const Status opened = open_kept(files, name, &file);
  EXPECT_TRUE(opened.ok()) << opened.describe();
  return file;
}

// What a lock call gave, as the three outcomes its callers tell apart:
// taken, held by another, or the call failed.
LockResult outcome(const Status& locked, bool held) {
  EXPECT_FALSE(locked.ok() && held) << "a lock taken and held by another";
  if (locked.ok()) return LockResult::kTaken;
  return held ? LockResult::kHeld : LockResult::kFailed;
}

LockResult lock(File& file) {
  bool held = false;
  const Status locked = file.lock(&held);
  return outcome(locked, held);
}

LockResult lock_window(File& file, WindowLock kind, bool wait) {
  bool held = false;
  const Status locked = file.lock_window(kind, wait, &held);
  return outcome(locked, held);
}

Status write_text(File& file, const std::string& text) {
  return file.write(reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<uint16_t>(text.size()));
}

// The lock belongs to its file: another file, in this process too,
// cannot take it, and closing a third file on the same name keeps it.
TEST(PlatformGuards, LockBelongsToItsHandleUntilThatHandleCloses) {
  TempDir dir;
  dir.write("F", "x");
  PosixPlatform platform(DriveMap{}, dir.path());
  File holder = reading(platform, "F");
  File other = kept(platform, "F");
  File third = reading(platform, "F");
  ASSERT_TRUE(holder.is_open());
  ASSERT_TRUE(other.is_open());
  ASSERT_TRUE(third.is_open());
  EXPECT_EQ(lock(holder), LockResult::kTaken);
  EXPECT_EQ(lock(other), LockResult::kHeld);
  EXPECT_TRUE(third.close().ok());
  EXPECT_EQ(lock(other), LockResult::kHeld);
  EXPECT_TRUE(holder.close().ok());
  EXPECT_EQ(lock(other), LockResult::kTaken);
  EXPECT_TRUE(other.close().ok());
  EXPECT_EQ(dir.read("F"), "x");  // the keeping open emptied nothing
}

// A lock that another holds is told as such, and a lock that the call
// could not take at all with the system's reason.
TEST(PlatformGuards, ALockNotHadSaysWhetherAnotherHoldsIt) {
  TempDir dir;
  dir.write("F", "x");
  PosixPlatform platform(DriveMap{}, dir.path());
  File holder = reading(platform, "F");
  File other = kept(platform, "F");
  ASSERT_TRUE(holder.lock().ok());
  bool held = false;
  const Status taken = other.lock(&held);
  EXPECT_TRUE(held);
  EXPECT_EQ(taken.operation(), Operation::kLock);
  EXPECT_EQ(taken.describe(), "cannot lock '" + dir.file("F") +
                                  "': another program holds its lock");
  ASSERT_TRUE(holder.lock_window(WindowLock::kShared, false).ok());
  held = true;
  const Status writer = holder.lock_window(WindowLock::kExclusive, false,
                                           &held);
  EXPECT_FALSE(held);  // a file that reads never takes it to write
  EXPECT_EQ(writer.operation(), Operation::kLockWindow);
  EXPECT_EQ(writer.error(), EBADF);
}

// The window lock, step by step on four files of one name (w and v
// opened for writing, r and s for reading), on the real system and in
// memory: both must give the same answers.
struct WindowStep {
  enum Kind { kShared, kExclusive, kUnlock, kClose, kFlock } kind;
  char file;     // 'w', 'v', 'r' or 's'
  int expected;  // a LockResult's value, or 0 / -1 for unlock and close
};

std::vector<int> window_steps(FileSystem& files,
                              const std::vector<WindowStep>& steps) {
  File opened[] = {kept(files, "F"), kept(files, "F"), reading(files, "F"),
                   reading(files, "F")};
  std::vector<int> results;
  for (const WindowStep& step : steps) {
    File& file = opened[std::string("wvrs").find(step.file)];
    switch (step.kind) {
      case WindowStep::kShared:
      case WindowStep::kExclusive:
        results.push_back(static_cast<int>(lock_window(
            file,
            step.kind == WindowStep::kShared ? WindowLock::kShared
                                             : WindowLock::kExclusive,
            false)));
        break;
      case WindowStep::kUnlock:
        results.push_back(file.unlock_window().ok() ? 0 : -1);
        break;
      case WindowStep::kClose:
        results.push_back(file.close().ok() ? 0 : -1);
        break;
      case WindowStep::kFlock:
        results.push_back(static_cast<int>(lock(file)));
        break;
    }
  }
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
      {S::kExclusive, 'r', kFailed},  // a reading file never writes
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
  File file = reading(read_only, "F");
  bool held = true;
  const Status refused =
      file.lock_window(WindowLock::kExclusive, false, &held);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(held);
  EXPECT_EQ(refused.error(), EROFS);
  EXPECT_EQ(lock_window(file, WindowLock::kShared, false),
            LockResult::kTaken);
  File writer = kept(posix, "F");
  EXPECT_EQ(lock_window(writer, WindowLock::kExclusive, false),
            LockResult::kHeld);
  EXPECT_TRUE(file.unlock_window().ok());
  EXPECT_EQ(lock_window(writer, WindowLock::kExclusive, false),
            LockResult::kTaken);
}

// A wait lasts until the holder gives the lock up, and what the holder
// wrote before is there to read. Two platforms stand for two programs.
TEST(PlatformGuards, WindowLockWaitEndsWhenTheHolderLetsGo) {
  TempDir dir;
  dir.write("F", "old");
  PosixPlatform holder_platform(DriveMap{}, dir.path());
  PosixPlatform reader_platform(DriveMap{}, dir.path());
  File holder = kept(holder_platform, "F");
  File reader = reading(reader_platform, "F");
  ASSERT_TRUE(holder.is_open());
  ASSERT_TRUE(reader.is_open());
  ASSERT_EQ(lock_window(holder, WindowLock::kExclusive, true),
            LockResult::kTaken);
  EXPECT_EQ(lock_window(reader, WindowLock::kShared, false),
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
    waited = lock_window(reader, WindowLock::kShared, true);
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
  ASSERT_TRUE(holder.truncate().ok());
  const std::string fresh = "new and whole";
  ASSERT_TRUE(write_text(holder, fresh).ok());
  ASSERT_TRUE(holder.flush().ok());
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  ASSERT_TRUE(holder.unlock_window().ok());
  waiter.join();
  EXPECT_EQ(waited, LockResult::kTaken);
  EXPECT_TRUE(released_first) << "the wait ended before the holder let go";
  uint8_t bytes[32];
  int32_t got = 0;
  EXPECT_TRUE(reader.read(bytes, sizeof bytes, &got).ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got > 0 ? got : 0),
            fresh);
  // The writer waits for the reader in turn.
  EXPECT_EQ(lock_window(holder, WindowLock::kExclusive, false),
            LockResult::kHeld);
}

// In memory nothing else runs while a lock waits: a hook stands for the
// other program, and a wait that nothing could end fails.
TEST(PlatformGuards, MemoryWindowWaitEndsOnlyByTheHook) {
  MemoryPlatform memory;
  memory.files()["F"] = "x";
  File holder = kept(memory, "F");
  File reader = reading(memory, "F");
  ASSERT_EQ(lock_window(holder, WindowLock::kExclusive, true),
            LockResult::kTaken);
  bool held = true;
  const Status deadlock = reader.lock_window(WindowLock::kShared, true, &held);
  EXPECT_FALSE(deadlock.ok());
  EXPECT_FALSE(held);
  EXPECT_EQ(deadlock.error(), EDEADLK);
  int waits = 0;
  memory.on_window_wait([&] {
    ++waits;
    EXPECT_TRUE(holder.close().ok());
  });
  EXPECT_EQ(lock_window(reader, WindowLock::kShared, true),
            LockResult::kTaken);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(lock_window(reader, WindowLock::kShared, true),
            LockResult::kTaken);  // nothing in the way: no wait
  EXPECT_EQ(waits, 1);
}

TEST(PlatformGuards, IdentityTellsFilesApartAndSeesChanges) {
  TempDir dir;
  dir.write("F", "abc");
  dir.write("G", "abc");
  ASSERT_EQ(::link(dir.file("F").c_str(), dir.file("HARD").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("F").c_str(), dir.file("SOFT").c_str()), 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  FileIdentity f, g, hard, soft, open;
  ASSERT_TRUE(platform.identify_name("F", &f).ok());
  ASSERT_TRUE(platform.identify_name("G", &g).ok());
  ASSERT_TRUE(platform.identify_name("HARD", &hard).ok());
  ASSERT_TRUE(platform.identify_name("SOFT", &soft).ok());
  EXPECT_FALSE(f.same_file(g));
  EXPECT_TRUE(f.same_file(hard));
  EXPECT_TRUE(f.same_file(soft));
  File file = reading(platform, "SOFT");
  ASSERT_TRUE(file.identify(&open).ok());
  EXPECT_TRUE(open.unchanged_since(f));
  EXPECT_EQ(open.size, 3);
  file.close();
  dir.write("F", "abcd");
  FileIdentity grown;
  ASSERT_TRUE(platform.identify_name("F", &grown).ok());
  EXPECT_TRUE(grown.same_file(f));
  EXPECT_FALSE(grown.unchanged_since(f));
  const Status missing = platform.identify_name("MISSING", &grown);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(missing.describe(), "cannot examine '" + dir.file("MISSING") +
                                    "': " + std::strerror(ENOENT));
}

// An identify that is the very next call after its file's open takes
// what the open saw of the file and asks the system nothing; after any
// other call (on the handle, on another handle, on a name) it asks again,
// and sees what changed meanwhile.
TEST(PlatformGuards, IdentifyRightAfterTheOpenTakesTheOpensLook) {
  struct Case {
    const char* between;
    std::function<void(PosixPlatform&, File& reader, File& writer)> act;
    int64_t size;  // the reader's file, as the identify sees it
    bool asks;     // the identify asks the system
  };
  const std::vector<Case> cases = {
      {"nothing", [](PosixPlatform&, File&, File&) {}, 3, false},
      {"a seek of the handle",
       [](PosixPlatform&, File& reader, File&) {
         EXPECT_TRUE(reader.seek(0, SeekFrom::kStart).ok());
       }, 3, true},
      {"a write through another handle",
       [](PosixPlatform&, File&, File& writer) {
         EXPECT_TRUE(write_text(writer, "abcdefg").ok());
         EXPECT_TRUE(writer.flush().ok());
       }, 7, true},
      {"a look at a name",
       [](PosixPlatform& p, File&, File&) {
         FileIdentity named;
         EXPECT_TRUE(p.identify_name("F", &named).ok());
       }, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    TempDir dir;
    dir.write("F", "abc");
    FaultFileCalls calls;
    PosixPlatform platform(DriveMap{}, dir.path(), calls);
    const auto fstats = [&calls] {
      return std::count_if(calls.log().begin(), calls.log().end(),
                           [](const CallRecord& r) { return r.call == Call::kFstat; });
    };
    File writer;
    ASSERT_TRUE(platform.open_update("F", &writer).ok());
    File reader = reading(platform, "F");
    c.act(platform, reader, writer);
    const long before = fstats();
    FileIdentity identity;
    ASSERT_TRUE(reader.identify(&identity).ok());
    EXPECT_EQ(fstats(), before + (c.asks ? 1 : 0));
    FileIdentity named;
    ASSERT_TRUE(platform.identify_name("F", &named).ok());
    EXPECT_TRUE(identity.same_file(named));
    EXPECT_TRUE(identity.unchanged_since(named));
    EXPECT_EQ(identity.size, c.size);
    EXPECT_EQ(identity.permissions, named.permissions);
    EXPECT_TRUE(identity.runner_owns);
  }
}

TEST(PlatformGuards, PermissionBitsAreSetWithinTheUmask) {
  TempDir dir;
  dir.write("F", "x");
  PosixPlatform platform(DriveMap{}, dir.path());
  const mode_t before = ::umask(027);
  File file = kept(platform, "F");
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(file.set_permissions(0666).ok());
  FileIdentity identity;
  ASSERT_TRUE(file.identify(&identity).ok());
  EXPECT_EQ(identity.permissions, 0640u);
  EXPECT_TRUE(file.set_permissions(04755).ok());  // no set-user bit
  ASSERT_TRUE(file.identify(&identity).ok());
  EXPECT_EQ(identity.permissions, 0750u);
  // Exactly: the umask takes nothing away.
  EXPECT_TRUE(file.set_exact_permissions(0666).ok());
  ASSERT_TRUE(file.identify(&identity).ok());
  EXPECT_EQ(identity.permissions, 0666u);
  EXPECT_EQ(::umask(before), 027);  // the umask is as it was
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
    File file;
    const Status made = platform.create_temporary("T.tmp", &file);
    ::umask(umask_before);
    ASSERT_TRUE(made.ok()) << made.describe();
    const std::string name = file.name();
    EXPECT_TRUE(write_text(file, "new").ok());
    FileIdentity identity;
    ASSERT_TRUE(file.identify(&identity).ok());
    EXPECT_EQ(identity.permissions, 0600u);
    ASSERT_TRUE(file.close().ok());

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

  // Every name taken: the create gives up, having made nothing, and its
  // failure names the prefix asked for.
  TempDir dir;
  TempDir outside;
  NameTaker taker([&](const std::string& path) { obstacles[0].put(outside, path); },
                  1 << 20);
  PosixPlatform platform(DriveMap{}, dir.path(), taker);
  File file;
  const Status gave_up = platform.create_temporary("T.tmp", &file);
  EXPECT_FALSE(gave_up.ok());
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(gave_up.error(), EEXIST);
  EXPECT_EQ(gave_up.name(), "T.tmp");
  EXPECT_GT(taker.tried.size(), 1u);
  EXPECT_FALSE(outside.exists("victim"));
  for (const std::string& path : taker.tried) {
    struct stat status;
    EXPECT_TRUE(::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
  }

  // A dry run makes none (tries no name), nor changes bits.
  ReadOnlyPlatform read_only(platform);
  const size_t tried = taker.tried.size();
  const Status refused = read_only.create_temporary("T.tmp", &file);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(refused.error(), EROFS);
  EXPECT_EQ(taker.tried.size(), tried);
  dir.write("F", "x");
  PosixPlatform untaken(DriveMap{}, dir.path());
  ReadOnlyPlatform dry_run(untaken);
  File existing = reading(dry_run, "F");
  const Status bits = existing.set_exact_permissions(0600);
  EXPECT_FALSE(bits.ok());
  EXPECT_EQ(bits.error(), EROFS);
}

TEST(PlatformGuards, HeldSignalIsGivenOnReleaseAndTakesNoFurtherEffect) {
  PosixPlatform posix(DriveMap{});
  Signals& signals = posix.platform().signals;
  signals.hold_signals();
  EXPECT_EQ(signals.release_signals(), 0);
  signals.hold_signals();
  ::raise(SIGTERM);  // would end the test process were it not held
  ::raise(SIGHUP);
  EXPECT_EQ(signals.release_signals(), SIGTERM);
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGTERM), 0);
  EXPECT_EQ(sigismember(&pending, SIGHUP), 0);
  EXPECT_EQ(signals.release_signals(), 0);  // not held now: nothing
}

// The run's three blocks given back in every order, on one platform after
// another: each block is its holder's alone, to its last byte, until it is
// given back. A block freed twice, or freed while another keeps it, ends
// the process in the C library's checks (or the sanitizers') or shows in
// the bytes that its holder wrote.
TEST(PlatformGuards, MemoryBlocksAreTheirHoldersAloneUntilGivenBack) {
  const int32_t sizes[] = {15000, 15000, 1400000};
  int order[] = {0, 1, 2};
  do {
    PosixPlatform posix(DriveMap{});
    Memory& memory = posix.platform().memory;
    uint8_t* blocks[3] = {};
    for (int i = 0; i < 3; ++i) {
      blocks[i] = memory.allocate(sizes[i]);
      ASSERT_NE(blocks[i], nullptr);
      std::memset(blocks[i], 'a' + i, static_cast<size_t>(sizes[i]));
    }
    for (const int given_back : order) {
      memory.release(blocks[given_back]);
      blocks[given_back] = nullptr;
      for (int i = 0; i < 3; ++i) {
        if (blocks[i] == nullptr) continue;
        EXPECT_EQ(std::count(blocks[i], blocks[i] + sizes[i], 'a' + i), sizes[i])
            << "block " << i << " after block " << given_back << " went";
      }
    }
    memory.release(nullptr);
  } while (std::next_permutation(order, order + 3));
}

TEST(PlatformGuards, FilesThatAreNoRegularFilesDoNotOpen) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("DIR").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.file("DEVICE").c_str()), 0);
  PosixPlatform platform(DriveMap{}, dir.path());
  File file;
  for (const char* name : {"FIFO", "DIR", "DEVICE"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform.open_read(name, ReadMode::kBinary, &file).ok());
    EXPECT_FALSE(open_kept(platform, name, &file).ok());
    EXPECT_FALSE(platform.open_write(name, &file).ok());
    EXPECT_FALSE(file.is_open());
  }
  // A FIFO with a reader would take a writer; it is still refused.
  const int reader = ::open(dir.file("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(platform.open_write("FIFO", &file).ok());
  EXPECT_FALSE(file.is_open());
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
  File pipe;
  const Status opened =
      anywhere.open_read(pipe_name.c_str(), ReadMode::kStream, &pipe);
  ASSERT_TRUE(opened.ok()) << opened.describe();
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
  int32_t n = 0;
  Status read;
  while ((read = pipe.read(buffer, sizeof buffer, &n)).ok() && n > 0) {
    // Whole reads until the end: a pipe's part-fills are read on.
    if (got.size() + sizeof buffer <= text.size()) {
      EXPECT_EQ(n, 4096);
    }
    got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  writer.join();
  EXPECT_TRUE(read.ok()) << read.describe();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, text);
  int32_t bytes = 0;
  const Status sized = pipe.size(&bytes);
  EXPECT_FALSE(sized.ok());
  EXPECT_EQ(sized.error(), ESPIPE);
  EXPECT_FALSE(pipe.seek(0, SeekFrom::kStart).ok());
  EXPECT_TRUE(pipe.close().ok());
  ::close(ends[0]);

  File file = reading(platform, "FILE", ReadMode::kStream);
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(file.size(&bytes).ok());
  EXPECT_EQ(bytes, 8);
  EXPECT_TRUE(file.read(buffer, sizeof buffer, &n).ok());
  EXPECT_EQ(n, 8);
  int32_t position = -1;
  EXPECT_TRUE(file.seek(0, SeekFrom::kStart, &position).ok());
  EXPECT_EQ(position, 0);
  file.close();
  File directory;
  const Status refused =
      platform.open_read("DIR", ReadMode::kStream, &directory);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(directory.is_open());
  EXPECT_EQ(refused.error(), EISDIR);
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
  File file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileKind found = FileKind::kRegular;
    const Status refused = platform.open_write_keep(c.name, 0644, &found, &file);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.operation(), Operation::kOpenWriteKeep);
    EXPECT_EQ(refused.name(), c.name);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(found, c.found);
  }
  ::close(reader);
  FileKind found = FileKind::kNone;
  EXPECT_FALSE(platform.open_write_keep("FIFO", 0644, &found, &file).ok());  // no reader
  EXPECT_EQ(found, FileKind::kOther);
  EXPECT_EQ(dir.read("TARGET"), "someone's file");
  EXPECT_FALSE(dir.exists("GONE"));
}

// A new file is made with the bits asked for, less the umask's; an
// existing one keeps its bytes until it is emptied through its file, a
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
    File made;
    const Status opened = platform.open_write_keep("NEW", c.bits, &found, &made);
    ::umask(022);
    ASSERT_TRUE(opened.ok()) << opened.describe();
    EXPECT_EQ(found, FileKind::kNone);  // made by this open
    FileIdentity identity;
    ASSERT_TRUE(made.identify(&identity).ok());
    EXPECT_EQ(identity.permissions, c.expected);
    EXPECT_EQ(identity.names, 1u);
    EXPECT_TRUE(identity.runner_owns);
    made.close();
    ASSERT_EQ(::unlink(dir.file("NEW").c_str()), 0);
  }
  ::umask(before);

  dir.write("OLD", "older bytes");
  ASSERT_EQ(::chmod(dir.file("OLD").c_str(), 0640), 0);
  ASSERT_EQ(::link(dir.file("OLD").c_str(), dir.file("SECOND").c_str()), 0);
  FileKind found = FileKind::kNone;
  File old;
  ASSERT_TRUE(platform.open_write_keep("OLD", 0600, &found, &old).ok());
  EXPECT_EQ(found, FileKind::kRegular);
  FileIdentity identity;
  ASSERT_TRUE(old.identify(&identity).ok());
  EXPECT_EQ(identity.permissions, 0640u);  // an existing file keeps its bits
  EXPECT_EQ(identity.names, 2u);
  EXPECT_EQ(dir.read("OLD"), "older bytes");
  ASSERT_TRUE(write_text(old, "xy").ok());  // held back in the window
  EXPECT_TRUE(old.truncate().ok());
  ASSERT_TRUE(write_text(old, "new").ok());
  ASSERT_TRUE(old.close().ok());
  EXPECT_EQ(dir.read("OLD"), "new");
  File reader = reading(platform, "OLD");
  const Status not_writing = reader.truncate();  // only a file that writes
  EXPECT_FALSE(not_writing.ok());
  EXPECT_EQ(not_writing.operation(), Operation::kTruncate);
  reader.close();
  EXPECT_EQ(dir.read("OLD"), "new");

  // A dry run neither makes nor empties one.
  ReadOnlyPlatform read_only(platform);
  File through_dry_run;
  ASSERT_TRUE(read_only.open_read("OLD", ReadMode::kBinary, &through_dry_run).ok());
  const Status refused = through_dry_run.truncate();
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), EROFS);
  File newer;
  EXPECT_FALSE(open_kept(read_only, "NEWER", &newer).ok());
  EXPECT_FALSE(newer.is_open());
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
  File file;
  ASSERT_TRUE(platform.open_update("FILE", &file).ok());
  std::vector<uint8_t> got(50000);
  const auto rewind = [&file] {
    int32_t position = -1;
    EXPECT_TRUE(file.seek(0, SeekFrom::kStart, &position).ok());
    return position;
  };
  // A small read fills the window with the old bytes; a large write over
  // them goes to the file, and the next read sees it.
  ASSERT_TRUE(file.read_exactly(got.data(), 10).ok());
  ASSERT_EQ(rewind(), 0);
  const std::vector<uint8_t> large(40000, 'L');
  ASSERT_TRUE(file.write(large.data(), 40000).ok());
  ASSERT_EQ(rewind(), 0);
  ASSERT_TRUE(file.read_exactly(got.data(), 10).ok());
  EXPECT_EQ(std::string(got.begin(), got.begin() + 10), std::string(10, 'L'));
  // Small bytes held back, then a large write after them: both land, in
  // order.
  ASSERT_EQ(rewind(), 0);
  ASSERT_TRUE(write_text(file, "sss").ok());
  ASSERT_TRUE(file.write(large.data(), 40000).ok());
  // A large read after a small held write reads what was written.
  ASSERT_EQ(rewind(), 0);
  ASSERT_TRUE(write_text(file, "ss").ok());
  ASSERT_EQ(rewind(), 0);
  ASSERT_TRUE(file.read_exactly(got.data(), 50000).ok());
  const std::string expected =
      "ss" + std::string(1, 's') + std::string(40000, 'L') +
      std::string(50000 - 40003, 'o');
  EXPECT_EQ(std::string(got.begin(), got.end()), expected);
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(dir.read("FILE"), expected);
}

// Written bytes held back in a file's window and then not stored fail
// the call that delivers them, and every later write, copy, seek, size,
// flush and close of that file with the same error: a caller that went
// on could otherwise be told that bytes after the lost ones were stored,
// over a hole.
TEST(PlatformGuards, AFailedDeferredWriteFailsEveryLaterCallOfItsHandle) {
  struct Later {
    const char* name;
    Operation operation;
    std::function<Status(File& file, File& source)> call;
  } const later[] = {
      {"write", Operation::kWrite,
       [](File& f, File&) { return write_text(f, "more"); }},
      {"copy", Operation::kCopy,
       [](File& f, File& source) {
         int32_t copied = -1;
         Status status = f.copy_from(source, 6, &copied);
         EXPECT_EQ(copied, 0);
         return status;
       }},
      {"seek", Operation::kSeek,
       [](File& f, File&) { return f.seek(0, SeekFrom::kStart); }},
      {"size", Operation::kSize,
       [](File& f, File&) {
         int32_t bytes = 0;
         return f.size(&bytes);
       }},
      {"flush", Operation::kFlush, [](File& f, File&) { return f.flush(); }},
      {"close", Operation::kClose, [](File& f, File&) { return f.close(); }},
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
      File source = reading(platform, "SOURCE");
      File file;
      ASSERT_TRUE(source.is_open());
      ASSERT_TRUE(platform.open_write("OUT", &file).ok());
      ASSERT_TRUE(write_text(file, "first").ok());  // held back
      int32_t bytes = 0;
      const Status lost = file.size(&bytes);  // delivered: lost
      ASSERT_FALSE(lost.ok());
      ASSERT_EQ(lost.error(), error);
      const Status after = c.call(file, source);
      EXPECT_FALSE(after.ok());
      EXPECT_EQ(after.operation(), c.operation);
      EXPECT_EQ(after.error(), error);
      EXPECT_EQ(after.name(), "OUT");
      if (c.operation != Operation::kClose) {
        const Status closed = file.close();
        EXPECT_FALSE(closed.ok());
        EXPECT_EQ(closed.error(), error);
      }
      source.close();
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
    // Opens what the operation needs into the files given, calls arm()
    // just before it, and gives what it returned.
    std::function<Status(PosixPlatform&, File& file, File& other,
                         const std::function<void()>& arm)>
        act;
    Operation operation;  // the operation that fails with the call
    int error;  // the failure's error number; 0 where the operation passes
  };
  const auto opened = [](PosixPlatform& p, const char* name, File* file) {
    ASSERT_TRUE(p.open_read(name, ReadMode::kBinary, file).ok());
  };
  const auto written = [](PosixPlatform& p, File* file) {
    ASSERT_TRUE(p.open_write("OUT", file).ok());
    ASSERT_TRUE(write_text(*file, "out").ok());
  };
  const std::vector<Case> cases = {
      {Call::kOpen, [](PosixPlatform& p, File& f, File&, auto& arm) {
         arm();
         return p.open_read("F", ReadMode::kBinary, &f);
       }, Operation::kOpenRead, EIO},
      {Call::kFstat, [](PosixPlatform& p, File& f, File&, auto& arm) {
         arm();
         return p.open_read("F", ReadMode::kBinary, &f);
       }, Operation::kOpenRead, EIO},
      {Call::kFstat, [](PosixPlatform& p, File& f, File&, auto& arm) {
         arm();
         return p.open_read("F", ReadMode::kStream, &f);
       }, Operation::kOpenRead, EIO},
      {Call::kFcntl, [](PosixPlatform& p, File& f, File&, auto& arm) {
         arm();
         return p.open_update("F", &f);
       }, Operation::kOpenUpdate, EIO},
      {Call::kPread, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         opened(p, "F", &f);
         uint8_t buffer[8];
         int32_t got = -1;
         arm();
         Status read = f.read(buffer, sizeof buffer, &got);
         EXPECT_EQ(got, 0);
         return read;
       }, Operation::kRead, EIO},
      {Call::kRead, [](PosixPlatform& p, File& f, File&, auto& arm) {
         // The test holds the FIFO's other end open, so the open does not
         // wait for a writer.
         EXPECT_TRUE(p.open_read("FIFO", ReadMode::kStream, &f).ok());
         uint8_t buffer[1];
         arm();
         return f.read_exactly(buffer, sizeof buffer);
       }, Operation::kRead, EIO},
      {Call::kPwrite, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         written(p, &f);
         arm();
         return f.flush();
       }, Operation::kFlush, EIO},
      {Call::kWrite, [](PosixPlatform& p, File& f, File&, auto& arm) {
         FileKind found;
         EXPECT_TRUE(p.open_append("OUT", 0644, &found, &f).ok());
         arm();
         return write_text(f, "out");
       }, Operation::kWrite, EIO},
      {Call::kCopyFileRange, [&](PosixPlatform& p, File& f, File& from,
                                 auto& arm) {
         opened(p, "BIG", &from);
         EXPECT_TRUE(p.open_write("OUT", &f).ok());
         int32_t copied = -1;
         arm();
         Status copy = f.copy_from(from, 70000, &copied);
         EXPECT_EQ(copied, 0);
         return copy;
       }, Operation::kCopy, EIO},
      {Call::kFsync, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         written(p, &f);
         arm();
         return f.flush();
       }, Operation::kFlush, EIO},
      {Call::kSyncFileRange, [&](PosixPlatform& p, File& f, File&,
                                 auto& arm) {
         written(p, &f);
         arm();
         return f.start_write_back();
       }, Operation::kStartWriteBack, EIO},
      {Call::kClose, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         opened(p, "F", &f);
         arm();
         return f.close();
       }, Operation::kClose, EIO},
      {Call::kClose, [](PosixPlatform& p, File&, File&, auto& arm) {
         arm();
         return p.flush_directory("F");
       }, Operation::kFlushDirectory, 0},
      {Call::kFtruncate, [](PosixPlatform& p, File& f, File&, auto& arm) {
         EXPECT_TRUE(p.open_update("F", &f).ok());
         arm();
         return f.truncate();
       }, Operation::kTruncate, EIO},
      {Call::kFlock, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         opened(p, "F", &f);
         bool held = true;
         arm();
         Status locked = f.lock(&held);
         EXPECT_FALSE(held);
         return locked;
       }, Operation::kLock, EIO},
      {Call::kFcntlLock, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         opened(p, "F", &f);
         bool held = true;
         arm();
         Status locked = f.lock_window(WindowLock::kShared, false, &held);
         EXPECT_FALSE(held);
         return locked;
       }, Operation::kLockWindow, EIO},
      {Call::kFcntlLock, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         opened(p, "F", &f);
         EXPECT_TRUE(f.lock_window(WindowLock::kShared, false).ok());
         arm();
         return f.unlock_window();
       }, Operation::kUnlockWindow, EIO},
      {Call::kStat, [](PosixPlatform& p, File&, File&, auto& arm) {
         FileIdentity identity;
         arm();
         return p.identify_name("F", &identity);
       }, Operation::kIdentify, EIO},
      {Call::kFstat, [&](PosixPlatform& p, File& f, File&, auto& arm) {
         opened(p, "F", &f);
         // A call after the open, so that the identify asks the system
         // again (right after the open it takes the open's look).
         EXPECT_TRUE(f.seek(0, SeekFrom::kStart).ok());
         FileIdentity identity;
         arm();
         return f.identify(&identity);
       }, Operation::kIdentify, EIO},
      {Call::kFchmod, [](PosixPlatform& p, File& f, File&, auto& arm) {
         EXPECT_TRUE(p.open_update("F", &f).ok());
         arm();
         return f.set_exact_permissions(0600);
       }, Operation::kSetExactPermissions, EIO},
      {Call::kRename, [](PosixPlatform& p, File&, File&, auto& arm) {
         arm();
         return p.rename("F", "G");
       }, Operation::kRename, EIO},
      {Call::kLink, [](PosixPlatform& p, File&, File&, auto& arm) {
         arm();
         return p.link("F", "G");
       }, Operation::kLink, EIO},
      {Call::kUnlink, [](PosixPlatform& p, File&, File&, auto& arm) {
         arm();
         return p.remove("F");
       }, Operation::kRemove, EIO},
      {Call::kReadlink, [](PosixPlatform& p, File&, File&, auto& arm) {
         std::string target;
         arm();
         return p.read_link("LINK", &target);
       }, Operation::kReadLink, EIO},
      {Call::kGetentropy, [](PosixPlatform& p, File& f, File&, auto& arm) {
         arm();
         return p.create_temporary("T", &f);
       }, Operation::kCreateTemporary, EIO},
      // What stands under a name that refused to open cannot be seen:
      // the open's own reason stays, and nothing is taken to be there.
      {Call::kLstat, [](PosixPlatform& p, File& f, File&, auto& arm) {
         FileKind found = FileKind::kRegular;
         arm();
         Status open = p.open_read_no_follow("LINK", &found, &f);
         EXPECT_EQ(found, FileKind::kNone);
         return open;
       }, Operation::kOpenReadNoFollow, ELOOP},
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
    File file;
    File other;
    const Status status = c.act(platform, file, other, arm);
    ASSERT_GE(before, 0) << "never armed";
    EXPECT_GT(made(c.call), before) << "the operation made no such call";
    if (c.error != 0) {
      EXPECT_FALSE(status.ok());
      EXPECT_EQ(status.operation(), c.operation);
      EXPECT_EQ(status.error(), c.error);
      EXPECT_EQ(status.reason(), std::strerror(c.error));
    } else {
      EXPECT_TRUE(status.ok()) << status.describe();
    }
    file.close();
    other.close();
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
  File file;
  const Status no_drive =
      platform.open_read("Q:VESKOR.BAK", ReadMode::kBinary, &file);
  EXPECT_FALSE(no_drive.ok());
  EXPECT_NE(no_drive.reason().find("DORVANT_DRIVE_Q"), std::string::npos);
  const Status fifo = platform.open_read("FIFO", ReadMode::kBinary, &file);
  EXPECT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.reason().find("drive"), std::string::npos) << fifo.reason();

  ReadOnlyPlatform read_only(platform);
  const Status refused = read_only.remove("FIFO");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), EROFS);
  const Status missing = read_only.open_read("MISSING", ReadMode::kBinary, &file);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(missing.reason(), std::strerror(ENOENT));
  EXPECT_FALSE(file.is_open());
}

}  // namespace
}  // namespace dorvant::testing
