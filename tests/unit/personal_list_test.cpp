// Words added in the editor reach KALDER.ADD as `A word` lines: appended
// in one write, a last line ended first, no request twice, nothing lost
// when a file operation fails, and never through a link or into a file
// that is not the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "personal_list.h"
#include "platform/posix_platform.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/temp_dir.h"

namespace dorvant::kalder {
namespace {

using testing::Fault;
using testing::FaultPlatform;
using testing::MemoryPlatform;
using testing::Op;

// Adds the words, saves, and gives the list as it ends.
std::string saved(const std::string* before, std::vector<std::string> words) {
  MemoryPlatform memory;
  if (before != nullptr) memory.files()["KALDER.ADD"] = *before;
  PersonalList list(memory, "KALDER.ADD");
  std::string error;
  EXPECT_TRUE(list.load(&error)) << error;
  for (const std::string& word : words) {
    std::string reason;
    EXPECT_TRUE(list.add(word, &reason)) << word << ": " << reason;
  }
  EXPECT_TRUE(list.save(&error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_FALSE(list.unsaved());
  return memory.files()["KALDER.ADD"];
}

TEST(PersonalList, AppendsRequestsWithoutRepeatsAndEndsTheLastLineFirst) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no list yet
    std::vector<std::string> words;
    std::string after;
  } cases[] = {
      {"no list", nullptr, {"kalder", "Dorvant"}, "A kalder\nA Dorvant\n"},
      {"empty list", "", {"kalder"}, "A kalder\n"},
      {"after whole lines", "D cat\nA dog\n", {"emu"}, "D cat\nA dog\nA emu\n"},
      {"last line without its feed", "A dog", {"emu"}, "A dog\nA emu\n"},
      {"CR LF lines kept", "A dog\r\n", {"emu"}, "A dog\r\nA emu\n"},
      {"requested already, any capitals and blanks", "  a   DOG\n",
       {"dog", "Dog"}, "  a   DOG\n"},
      {"a deletion is no request to add", "D dog\n", {"dog"},
       "D dog\nA dog\n"},
      {"added twice in a session", "", {"emu", "EMU", "emu"}, "A emu\n"},
      {"apostrophes", "A o'clock\n", {"oqclock", "don't"},
       "A o'clock\nA don't\n"},
      {"after Ctrl-Z the list is not read", "A cat\n\x1A" "A dog\n", {"dog"},
       "A cat\n\x1A" "A dog\nA dog\n"},
  };
  for (const Case& c : cases) {
    const std::string before = c.before == nullptr ? "" : c.before;
    EXPECT_EQ(saved(c.before == nullptr ? nullptr : &before, c.words), c.after)
        << c.name;
  }
}

TEST(PersonalList, RefusesWordsThatNoRequestCanName) {
  struct Case {
    const char* word;
    const char* reason_part;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxyzabcde", "more than 30 letters"},
      {"naïve", "ASCII letters"},
      {"two words", "ASCII letters"},
      {"1st", "ASCII letters"},
      {"zzzebra", "zzz"},
  };
  MemoryPlatform memory;
  PersonalList list(memory, "KALDER.ADD");
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(list.add(c.word, &reason)) << c.word;
    EXPECT_NE(reason.find(c.reason_part), std::string::npos)
        << c.word << ": " << reason;
  }
  std::string reason;
  EXPECT_TRUE(list.add("abcdefghijklmnopqrstuvwxyzabcd", &reason)) << reason;
  EXPECT_TRUE(list.holds("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"));
}

// A failure at any operation of a save loses nothing: the list keeps
// what it held, and a second save gives the same list as one that never
// failed, without a word twice or a word cut short.
TEST(PersonalList, ASaveThatFailsAnywhereLosesNothing) {
  const std::string before = "A dog";
  const std::string want = "A dog\nA emu\nA kalder\n";
  for (const Fault fault : {Fault::kFail, Fault::kShort, Fault::kDiskFull}) {
    for (int k = 1;; ++k) {
      MemoryPlatform memory;
      memory.files()["KALDER.ADD"] = before;
      FaultPlatform faulty(memory);
      PersonalList list(faulty, "KALDER.ADD");
      std::string error;
      std::string reason;
      ASSERT_TRUE(list.add("emu", &reason));
      ASSERT_TRUE(list.add("kalder", &reason));
      faulty.fail_at(k, fault, fault == Fault::kDiskFull ? 28 : 0);
      const bool first = list.save(&error);
      if (faulty.operation_count() < k) break;  // no operation left to fail
      const std::string trace = std::string(fault_name(fault)) + " at " +
                                std::to_string(k) + ": " + error;
      const std::string& now = memory.files()["KALDER.ADD"];
      EXPECT_EQ(now.compare(0, before.size(), before), 0) << trace;
      if (!first) {
        EXPECT_TRUE(list.unsaved()) << trace;
        EXPECT_NE(error, "") << trace;
      }
      error.clear();
      EXPECT_TRUE(list.save(&error)) << trace << " / " << error;
      EXPECT_EQ(memory.files()["KALDER.ADD"], want) << trace;
    }
  }
}

TEST(PersonalList, OneWriteForAllTheLinesOfASave) {
  MemoryPlatform memory;
  FaultPlatform recording(memory);
  PersonalList list(recording, "KALDER.ADD");
  std::string reason;
  for (const char* word : {"emu", "gnu", "yak"}) ASSERT_TRUE(list.add(word, &reason));
  std::string error;
  ASSERT_TRUE(list.save(&error)) << error;
  int writes = 0;
  for (const testing::OpRecord& record : recording.log()) {
    if (record.op == Op::kWrite) ++writes;
  }
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(memory.files()["KALDER.ADD"], "A emu\nA gnu\nA yak\n");
}

// On the real file system: what is not the user's own regular file is
// never written, and the file stays as it was.
TEST(PersonalList, NeverThroughALinkNorIntoAnotherUsersFile) {
  testing::TempDir dir;
  dir.write("other", "A cat\n");
  ASSERT_EQ(::symlink(dir.file("other").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::link(dir.file("other").c_str(), dir.file("second").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  dir.write("theirs", "A cat\n");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dir.file("theirs").c_str(), 12345, 12345), 0);
  }
  struct Case {
    const char* name;
    const char* reason_part;
  } cases[] = {
      {"link", "symbolic link"},
      {"second", "another name"},
      {"folder", "directory"},
      {"theirs", "another user"},
  };
  PosixPlatform platform{DriveMap{}, dir.path()};
  for (const Case& c : cases) {
    if (std::string(c.name) == "theirs" && !root) {
      continue;  // only root can give a file to another user
    }
    PersonalList list(platform, c.name);
    std::string reason;
    ASSERT_TRUE(list.add("emu", &reason));
    std::string error;
    EXPECT_FALSE(list.save(&error)) << c.name;
    EXPECT_NE(error.find(c.reason_part), std::string::npos)
        << c.name << ": " << error;
    EXPECT_TRUE(list.unsaved()) << c.name;
  }
  EXPECT_EQ(dir.read("other"), "A cat\n");
  EXPECT_EQ(dir.read("theirs"), "A cat\n");
  // The user's own list is added to.
  PersonalList own(platform, "KALDER.ADD");
  std::string reason;
  ASSERT_TRUE(own.add("emu", &reason));
  std::string error;
  EXPECT_TRUE(own.save(&error)) << error;
  EXPECT_EQ(dir.read("KALDER.ADD"), "A emu\n");
}

}  // namespace
}  // namespace dorvant::kalder
