#include "dictionary_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "platform/forwarding_file_system.h"
#include "platform/posix_platform.h"
#include "support/fault_platform.h"
#include "support/op_role.h"
#include "support/planted_links.h"
#include "support/memory_platform.h"
#include "support/power_loss.h"
#include "support/temp_dir.h"
#include "word_list.h"

namespace dorvant::kalder {
namespace {

std::vector<std::string> sample_words() {
  std::string text = testing::read_file(testing::wamerican_word_list());
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = stored_form(text.substr(start, end - start));
    if (!word.empty()) words.push_back(word);
    start = end + 1;
  }
  sort_unique(words);
  return words;
}

DictionaryFile load_image(const std::vector<uint8_t>& image) {
  testing::TempDir dir;
  dir.write("KALDER.DIC", std::string(image.begin(), image.end()));
  DictionaryFile file;
  std::string error;
  PosixPlatform files(DriveMap{});
  EXPECT_TRUE(load_dictionary(files, dir.file("KALDER.DIC"), file, &error))
      << error;
  return file;
}

TEST(BuildImage, BlocksStartWithPlainWordsAtKeyChanges) {
  const std::vector<std::string> words = sample_words();
  ASSERT_FALSE(words.empty());
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(build_image(words, 1500, image, &error)) << error;
  const DictionaryFile file = load_image(image);
  ASSERT_TRUE(file.header_read);
  EXPECT_TRUE(check_dictionary(file).empty());
  EXPECT_EQ(file.index.block_keys[0], 729);

  std::string last_of_block;
  for (int b = 0; b < file.index.block_count; ++b) {
    const int32_t begin = block_begin(file, b);
    const int32_t end = block_end(file, b);
    ASSERT_LT(begin, end) << b;
    // 00, then literal letters up to the next entry's count.
    EXPECT_EQ(file.bytes[begin], 0) << b;
    for (int32_t p = begin + 1; p < end && file.bytes[p] >= 39; ++p) {
      EXPECT_LT(file.bytes[p], 0x80) << "block " << b << " byte " << p;
    }
    WordBuffers buffers;
    std::string first;
    walk_block(file, b, buffers, [&](const char* word, int32_t) {
      if (first.empty()) first = word;
      return true;
    });
    if (b > 0) {
      EXPECT_NE(word_key(first.c_str()), word_key(last_of_block.c_str()))
          << "block " << b << " splits the words of one key";
    }
    last_of_block = buffers.current_word;
  }
}

TEST(BuildImage, NoBlockBeginsOnASegmentBoundary) {
  // A block at a multiple of 65536 would have the stored offset 0 that
  // marks the end of the block table. With the wamerican list, plain cuts
  // at these fill sizes land a block exactly on the first boundary.
  const std::vector<std::string> words = sample_words();
  for (int32_t block_bytes : {1425, 2590, 2592}) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(build_image(words, block_bytes, image, &error)) << error;
    const DictionaryFile file = load_image(image);
    EXPECT_TRUE(check_dictionary(file).empty()) << block_bytes;
    for (int b = 1; b < file.index.block_count; ++b) {
      EXPECT_NE(file.starts[b] % 65536, 0) << block_bytes << " block " << b;
    }
  }
}

TEST(BuildImage, EmptyListGivesOneEmptyBlock) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(build_image({}, 2048, image, &error)) << error;
  const DictionaryFile file = load_image(image);
  EXPECT_EQ(file.index.block_count, 1);
  EXPECT_EQ(file.index.block_keys[0], 729);
  EXPECT_TRUE(check_dictionary(file).empty());
}

std::vector<uint8_t> small_image() {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(build_image({"ant", "box", "cat"}, 2048, image, &error)) << error;
  return image;
}

// The number of the first operation of a kind in a log, counted from 1.
int first_of(const std::vector<testing::OpRecord>& log, testing::Op op) {
  return testing::operation_number(log, testing::role(op));
}

struct Written {
  bool done = false;
  std::string error;
  std::string target;                // what KALDER.DIC holds ("-": none)
  std::vector<std::string> names;    // the directory afterwards
  std::vector<testing::OpRecord> log;
};

// The image written over a KALDER.DIC holding old ("" for none), with
// -f when replace is set; operation fail_at fails with fault and error.
Written write_over(const std::string& old, bool replace, int fail_at = 0,
                   testing::Fault fault = testing::Fault::kNone,
                   int error = 0) {
  testing::TempDir dir;
  if (!old.empty()) dir.write("KALDER.DIC", old);
  PosixPlatform posix{DriveMap{}};
  testing::FaultPlatform platform(posix);
  platform.fail_at(fail_at, fault, error);
  Written written;
  written.done = write_dictionary_file(platform, dir.file("KALDER.DIC"),
                                       small_image(), replace, &written.error);
  written.target = dir.exists("KALDER.DIC") ? dir.read("KALDER.DIC") : "-";
  written.names = testing::names_in(dir.path());
  written.log = platform.log();
  // The directory's own name is no part of the message.
  const std::string prefix = dir.path() + "/";
  if (written.error.rfind(prefix, 0) == 0) {
    written.error.erase(0, prefix.size());
  }
  return written;
}

// Each step of the replacement failing in turn, found by its role in a
// clean replacement: the target stays as it was and no temporary file is
// left, with a message that names the target and the reason.
TEST(WriteDictionaryFile, AFailedStepNamesTheTargetAndLeavesItAsItWas) {
  using testing::Fault;
  using testing::Op;
  using testing::role;
  const std::vector<uint8_t> bytes = small_image();
  const std::string image(bytes.begin(), bytes.end());
  const std::vector<std::string> only_target{"KALDER.DIC"};
  struct Case {
    bool replace;
    testing::OpRole step;
    Fault fault;
    int error;
    std::string message;
    bool replaced;  // the new file is in place all the same
  } cases[] = {
      // The file replaced is opened and locked first.
      {true, role(Op::kOpenRead), Fault::kFail, 0,
       "cannot be opened: Input/output error", false},
      {true, role(Op::kLock), Fault::kFail, 0,
       "cannot be locked: Input/output error", false},
      {true, role(Op::kCreateTemporary), Fault::kFail, 0,
       "cannot be written: Input/output error", false},
      {true, role(Op::kWrite), Fault::kDiskFull, 0,
       "cannot be written: No space left on device", false},
      {true, role(Op::kWrite), Fault::kShort, 0,
       "cannot be written: No space left on device", false},
      {true, role(Op::kSetExactPermissions), Fault::kFail, EPERM,
       "cannot be written: Operation not permitted", false},
      {true, role(Op::kFlush), Fault::kFail, 0,
       "cannot be written: Input/output error", false},
      {true, role(Op::kClose), Fault::kFail, 0,
       "cannot be written: Input/output error", false},
      {true, role(Op::kRename), Fault::kFail, EXDEV,
       "cannot be put in place: Invalid cross-device link", false},
      {true, role(Op::kFlushDirectory), Fault::kFail, 0,
       "is in place, but its directory entry may not be on the disk: "
       "Input/output error",
       true},
      // Without -f over no file: each step of the writing, the new
      // file's permission bits, and the link that puts it in place, also
      // when another program took the name meanwhile.
      {false, role(Op::kCreateTemporary), Fault::kFail, EACCES,
       "cannot be written: Permission denied", false},
      {false, role(Op::kWrite), Fault::kDiskFull, 0,
       "cannot be written: No space left on device", false},
      {false, role(Op::kSetPermissions), Fault::kFail, EPERM,
       "cannot be written: Operation not permitted", false},
      {false, role(Op::kFlush), Fault::kFail, 0,
       "cannot be written: Input/output error", false},
      {false, role(Op::kClose), Fault::kFail, 0,
       "cannot be written: Input/output error", false},
      {false, role(Op::kLink), Fault::kFail, 0,
       "cannot be put in place: Input/output error", false},
      {false, role(Op::kLink), Fault::kFail, EEXIST,
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.describe() + " " + testing::fault_name(c.fault) +
                 (c.replace ? ", replacing" : ", a new file"));
    const std::string old = c.replace ? "old" : "";
    const Written clean = write_over(old, c.replace);
    ASSERT_TRUE(clean.done) << clean.error;
    EXPECT_EQ(clean.target, image);
    EXPECT_EQ(clean.names, only_target);
    const int step = testing::operation_number(clean.log, c.step);
    ASSERT_GT(step, 0);
    const Written failed = write_over(old, c.replace, step, c.fault, c.error);
    EXPECT_FALSE(failed.done);
    EXPECT_EQ(failed.error, c.message.empty()
                                ? "KALDER.DIC exists; use -f to replace it"
                                : "KALDER.DIC: " + c.message);
    EXPECT_EQ(failed.target, c.replaced ? image : c.replace ? old : "-");
    EXPECT_EQ(failed.names,
              c.replace ? only_target : std::vector<std::string>{})
        << "the temporary file is left";
  }
}

// Another program at work on the target while the build writes: an
// update that holds the dictionary's lock, or a file put under the name
// meanwhile. The build replaces nothing and says why; the file under the
// name is as the other program left it, and no temporary file is left.
class OtherProgram : public ForwardingFileSystem {
 public:
  OtherProgram(FileSystem& inner, std::function<void()> act)
      : ForwardingFileSystem(inner), act_(std::move(act)) {}

 protected:
  Handle do_create_temporary(const char* prefix, std::string* name) override {
    if (act_) act_();
    return pass_create_temporary(prefix, name);
  }

 private:
  std::function<void()> act_;
};

TEST(WriteDictionaryFile, ReplacesNoFileThatAnotherProgramIsUsing) {
  const std::vector<uint8_t> bytes = small_image();
  const std::string image(bytes.begin(), bytes.end());
  struct Case {
    const char* name;
    bool old;         // a KALDER.DIC there before
    bool flock_held;  // an update holds its lock all along
    bool window_held;  // a reader holds the window lock shared
    // Done by another program while the new file is written.
    std::function<void(const testing::TempDir&)> meanwhile;
    std::string left;   // what KALDER.DIC holds afterwards
    std::string error;  // "" for a build that replaced it
  };
  const Case cases[] = {
      {"an update holds the lock", true, true, false, nullptr, "old",
       "Another run of DORVANT is using KALDER.DIC. Nothing has been "
       "replaced: try again when it has ended."},
      {"a reader reads", true, false, true, nullptr, image, ""},
      {"another file is put in its place", true, false, false,
       [](const testing::TempDir& dir) {
         dir.write("other", "someone's");
         ASSERT_EQ(::rename(dir.file("other").c_str(),
                            dir.file("KALDER.DIC").c_str()),
                   0);
       },
       "someone's",
       "KALDER.DIC was replaced or removed by another program meanwhile; "
       "nothing has been replaced"},
      {"it is removed", true, false, false,
       [](const testing::TempDir& dir) {
         ASSERT_EQ(::unlink(dir.file("KALDER.DIC").c_str()), 0);
       },
       "-",
       "KALDER.DIC was replaced or removed by another program meanwhile; "
       "nothing has been replaced"},
      {"a file appears where there was none", false, false, false,
       [](const testing::TempDir& dir) { dir.write("KALDER.DIC", "new!"); },
       "new!",
       "KALDER.DIC was made by another program meanwhile; nothing has "
       "been replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (c.old) dir.write("KALDER.DIC", "old");
    int holder = -1;
    if (c.flock_held || c.window_held) {
      holder = ::open(dir.file("KALDER.DIC").c_str(), O_RDONLY);
      ASSERT_GE(holder, 0);
    }
    if (c.flock_held) {
      ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    if (c.window_held) {
      PosixPlatform reader{DriveMap{}};
      File reading;
      ASSERT_TRUE(reader
                      .open_read(dir.file("KALDER.DIC").c_str(),
                                 ReadMode::kBinary, &reading)
                      .ok());
      const Status locked = reading.lock_window(WindowLock::kShared, false);
      ASSERT_TRUE(locked.ok()) << locked.describe();
      // Kept by this file until the end of the build below.
      PosixPlatform posix{DriveMap{}};
      std::string error;
      EXPECT_TRUE(write_dictionary_file(posix, dir.file("KALDER.DIC"), bytes,
                                        true, &error))
          << error;
      reading.close();
    } else {
      PosixPlatform posix{DriveMap{}};
      OtherProgram other(posix, [&] {
        if (c.meanwhile) c.meanwhile(dir);
      });
      Platform platform(other, posix.platform().signals,
                        posix.platform().memory);
      std::string error;
      EXPECT_EQ(write_dictionary_file(platform, dir.file("KALDER.DIC"), bytes,
                                      true, &error),
                c.error.empty());
      // The messages name the target as it was given.
      std::string expected = c.error;
      const size_t name = expected.find("KALDER.DIC");
      if (name != std::string::npos) {
        expected.replace(name, 10, dir.file("KALDER.DIC"));
      }
      EXPECT_EQ(error, expected);
    }
    if (holder >= 0) ::close(holder);
    EXPECT_EQ(dir.exists("KALDER.DIC") ? dir.read("KALDER.DIC") : "-", c.left);
    const std::vector<std::string> names = testing::names_in(dir.path());
    EXPECT_EQ(names, c.left == "-" ? std::vector<std::string>{}
                                   : std::vector<std::string>{"KALDER.DIC"})
        << "a temporary file is left";
  }
}

// Links planted where another user could have guessed the temporary
// file: under the name that this process's number gave it before
// (TARGET.tmp<pid>) and hundreds around it, half to files outside the
// directory, half to names there that do not exist. The build writes
// through none of them, with or without -f and through a link to the
// target, and leaves each of them a link.
TEST(WriteDictionaryFile, WritesThroughNoLinkUnderAGuessableName) {
  const std::vector<uint8_t> bytes = small_image();
  const std::string image(bytes.begin(), bytes.end());
  struct Case {
    const char* name;
    bool replace;
    bool through_link;  // KALDER.DIC a link to store/real.dic
  } cases[] = {
      {"a new file", false, false},
      {"replacing a file", true, false},
      {"replacing through a link", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::TempDir outside;
    // The temporary file goes beside the file replaced.
    std::string beside = dir.path();
    std::string replaced = "KALDER.DIC";
    if (c.through_link) {
      beside = dir.make_subdir("store");
      replaced = "real.dic";
      dir.write("store/real.dic", "old");
      ASSERT_EQ(symlink("store/real.dic", dir.file("KALDER.DIC").c_str()), 0);
    } else if (c.replace) {
      dir.write("KALDER.DIC", "old");
    }
    const long pid = static_cast<long>(getpid());
    const testing::PlantedLinks planted(beside, replaced + ".tmp",
                                        pid > 50 ? pid - 50 : 1, pid + 500,
                                        outside);

    PosixPlatform platform{DriveMap{}};
    std::string error;
    ASSERT_TRUE(write_dictionary_file(platform, dir.file("KALDER.DIC"), bytes,
                                      c.replace, &error))
        << error;
    EXPECT_EQ(dir.read("KALDER.DIC"), image);
    struct stat status;
    if (c.through_link) {
      ASSERT_EQ(lstat(dir.file("KALDER.DIC").c_str(), &status), 0);
      EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link to the target went";
    }
    EXPECT_EQ(planted.disturbed(), "");
    EXPECT_EQ(planted.outside_now(), planted.outside_before());
    // Nothing else is left beside the target: no temporary file.
    std::set<std::string> expected = planted.names();
    expected.insert(replaced);
    const std::vector<std::string> after = testing::names_in(beside);
    EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expected);
  }
}

// Notes the permission bits of the file being written at each write, and
// of the file put in place when it is renamed or linked there.
class ModeWatch : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  std::vector<uint32_t> while_written;
  std::vector<uint32_t> when_placed;

 protected:
  int32_t do_write(Handle handle, const uint8_t* data,
                   uint16_t count) override {
    FileIdentity identity;
    if (pass_identify(handle, &identity) == 0) {
      while_written.push_back(identity.permissions);
    }
    return pass_write(handle, data, count);
  }
  int do_rename(const char* from, const char* to) override {
    note_placed(from);
    return pass_rename(from, to);
  }
  int do_link(const char* existing, const char* name) override {
    note_placed(existing);
    return pass_link(existing, name);
  }

 private:
  void note_placed(const char* name) {
    FileIdentity identity;
    if (pass_identify_name(name, &identity) == 0) {
      when_placed.push_back(identity.permissions);
    }
  }
};

// The new file is readable and writable by the user alone while its bytes
// go in, and has its final bits when it is put in place: those of a new
// file under the umask, or with -f the replaced file's own, which the
// umask does not cut.
TEST(WriteDictionaryFile, TheNewFileIsPrivateUntilItGetsTheTargetsBits) {
  struct Case {
    bool replace;
    int old_bits;  // -1: no file there yet
    mode_t umask_bits;
    uint32_t final_bits;
  } cases[] = {
      {false, -1, 022, 0644}, {false, -1, 027, 0640}, {true, -1, 002, 0664},
      {true, 0640, 022, 0640}, {true, 0640, 077, 0640}, {true, 0666, 022, 0666},
  };
  const std::vector<uint8_t> bytes = small_image();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.replace ? "-f" : "new") + " over " +
                 std::to_string(c.old_bits) + ", umask " +
                 std::to_string(c.umask_bits));
    testing::TempDir dir;
    if (c.old_bits >= 0) {
      dir.write("KALDER.DIC", "old");
      ASSERT_EQ(chmod(dir.file("KALDER.DIC").c_str(),
                      static_cast<mode_t>(c.old_bits)),
                0);
    }
    PosixPlatform posix{DriveMap{}};
    ModeWatch watch(posix);
    Platform platform(watch, posix.platform().signals,
                      posix.platform().memory);
    const mode_t umask_before = umask(c.umask_bits);
    std::string error;
    const bool done = write_dictionary_file(platform, dir.file("KALDER.DIC"),
                                            bytes, c.replace, &error);
    umask(umask_before);
    ASSERT_TRUE(done) << error;
    ASSERT_FALSE(watch.while_written.empty());
    for (uint32_t bits : watch.while_written) EXPECT_EQ(bits, 0600u);
    EXPECT_EQ(watch.when_placed, std::vector<uint32_t>{c.final_bits});
    struct stat status;
    ASSERT_EQ(stat(dir.file("KALDER.DIC").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.final_bits);
  }
}

// A power failure at any step of the replacement leaves the old
// dictionary or the new one, and once the replacement has said it is
// done, the new one and no temporary file.
TEST(WriteDictionaryFile, PowerLostAtAnyStepLeavesTheOldOrTheNewDictionary) {
  const std::vector<uint8_t> image = small_image();
  const std::string bytes(image.begin(), image.end());
  testing::MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = "old";
  testing::FaultPlatform platform(memory);
  int old_left = 0;  // states before the end, by what they leave
  int new_left = 0;
  const auto lose_power_now = [&](const std::string& when, bool done) {
    testing::lose_power_every_way(
        memory, when,
        [&](testing::MemoryPlatform& after, const testing::WrittenBack&) {
          const std::string left = after.contents("KALDER.DIC");
          if (done) {
            EXPECT_EQ(left, bytes);
            EXPECT_EQ(after.files().size(), 1u) << "a temporary file is left";
          } else {
            EXPECT_TRUE(left == "old" || left == bytes) << left;
            old_left += left == "old" ? 1 : 0;
            new_left += left == bytes ? 1 : 0;
          }
        });
  };
  platform.on_operation([&](int k, testing::Op op) {
    lose_power_now("before operation " + std::to_string(k) + ": " +
                       testing::op_name(op),
                   false);
  });
  std::string error;
  ASSERT_TRUE(
      write_dictionary_file(platform, "KALDER.DIC", image, true, &error))
      << error;
  platform.on_operation(nullptr);
  lose_power_now("after the replacement", true);
  // Power lost before the rename leaves the old, after it the new, unless
  // the directory was lost with it.
  EXPECT_GT(old_left, 0);
  EXPECT_GT(new_left, 0);
}

TEST(LoadDictionary, ReadsThroughThePlatformAndNamesTheReason) {
  const std::vector<uint8_t> image = small_image();
  testing::MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = std::string(image.begin(), image.end());
  DictionaryFile file;
  std::string error;
  ASSERT_TRUE(load_dictionary(memory, "KALDER.DIC", file, &error)) << error;
  EXPECT_TRUE(file.header_read);
  EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin(), file.bytes.end()), image);
  EXPECT_TRUE(check_dictionary(file).empty());

  struct Case { testing::Op op; const char* error; } cases[] = {
      {testing::Op::kOpenRead, "KALDER.DIC: cannot be opened: Input/output error"},
      {testing::Op::kSize, "KALDER.DIC: cannot be read: Input/output error"},
      {testing::Op::kRead, "KALDER.DIC: cannot be read: Input/output error"},
  };
  testing::FaultPlatform probe(memory);
  ASSERT_TRUE(load_dictionary(probe, "KALDER.DIC", file, &error));
  for (const Case& c : cases) {
    testing::FaultPlatform faulty(memory);
    faulty.fail_at(first_of(probe.log(), c.op), testing::Fault::kFail);
    DictionaryFile failed;
    EXPECT_FALSE(load_dictionary(faulty, "KALDER.DIC", failed, &error));
    EXPECT_EQ(error, c.error);
  }
  // A read that delivers part of what was asked is taken up again.
  testing::FaultPlatform short_read(memory);
  short_read.fail_at(first_of(probe.log(), testing::Op::kRead),
                     testing::Fault::kShort);
  DictionaryFile whole;
  EXPECT_TRUE(load_dictionary(short_read, "KALDER.DIC", whole, &error));
  EXPECT_EQ(std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.end()),
            image);
}

// An update rewrites the dictionary while it is to be read: the read
// waits and gets the new one; to a stream that is no terminal it says
// nothing of the wait. A wait that cannot end is an error, named.
TEST(LoadDictionary, WaitsForTheUpdateThatRewritesTheFile) {
  const std::vector<uint8_t> image = small_image();
  const std::string whole(image.begin(), image.end());
  testing::MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = whole.substr(0, 7);  // half written
  FileKind found;
  File update;
  ASSERT_TRUE(memory.open_write_keep("KALDER.DIC", 0644, &found, &update).ok());
  ASSERT_TRUE(update.lock_window(WindowLock::kExclusive, false).ok());
  std::FILE* notes = std::tmpfile();
  ASSERT_NE(notes, nullptr);
  const MessageStream waiting(notes);
  DictionaryFile failed;
  std::string error;
  EXPECT_FALSE(
      load_dictionary(memory, "KALDER.DIC", failed, &error, nullptr, &waiting));
  EXPECT_EQ(error,
            "KALDER.DIC: cannot wait for the update to finish: " +
                std::string(std::strerror(EDEADLK)));
  memory.on_window_wait([&] {
    memory.files()["KALDER.DIC"] = whole;
    EXPECT_TRUE(update.close().ok());
  });
  DictionaryFile file;
  ASSERT_TRUE(load_dictionary(memory, "KALDER.DIC", file, &error, nullptr,
                              &waiting))
      << error;
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), whole);
  EXPECT_TRUE(check_dictionary(file).empty());
  EXPECT_EQ(std::ftell(notes), 0L) << "a note of the wait off a terminal";
  std::fclose(notes);
  EXPECT_EQ(memory.open_handles(), 0);
}

}  // namespace
}  // namespace dorvant::kalder
