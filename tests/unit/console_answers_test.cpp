// The drive question, the erase question and the reading of typed answers.
#include "run/console_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_platform.h"
#include "run/options.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/op_role.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant {
namespace {

using testing::kDriveQuestion;
using testing::kEraseQuestion;
using testing::ScriptConsole;
using testing::TempDir;

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct DriveAnswer {
  std::string typed;  // lines, each ended by a line feed
  char drive;         // the drive chosen, or 0 when input runs out first
  int questions;      // times the question is shown
};

TEST(DriveQuestion, AnswersChooseTheLastLetterOfTheLeadingRun) {
  const std::string fifty = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx";
  const DriveAnswer cases[] = {
      {"c\n", 'C', 1},      {"C\n", 'C', 1},      {"c:\n", 'C', 1},
      {"C:\\\n", 'C', 1},   {"cd\n", 'D', 1},     {"c_\nb\n", 'B', 2},
      {"c[\nb\n", 'B', 2},  {"\nb\n", 'B', 2},    {" c\nb\n", 'B', 2},
      {"1\nb\n", 'B', 2},   {fifty + "\n", 'N', 1},  // the 40th letter
      {"c\x80z\n", 'C', 1}, {"\x80\nq\n", 'Q', 2},
      {"c`\nb\n", 'B', 2},  // a grave accent becomes @, no letter
      {std::string(200, 'x') + "\n", 'X', 1},      // longer than the line buffer
      {"", 0, 1},           {"1\n", 0, 2},
  };
  for (const DriveAnswer& c : cases) {
    ScriptConsole console(c.typed);
    TempDir dir;
    PosixPlatform platform(DriveMap{}, dir.path());
    dorvant::Run run(platform, console);
    const StepOutcome step = ask_backup_drive(run);
    const int code = step.goes_on() ? -1 : end_run(run, step);
    EXPECT_EQ(count_of(console.output(), kDriveQuestion), c.questions) << c.typed;
    if (c.drive != 0) {
      EXPECT_EQ(code, -1) << c.typed;
      EXPECT_EQ(run.files.answer[0], c.drive) << c.typed;
      EXPECT_EQ(std::string(run.files.answer), std::string(1, c.drive) + ":");
    } else {
      // Nothing more was typed: the run ends, no answer is made up.
      EXPECT_EQ(code, 2) << c.typed;
      EXPECT_NE(console.output().find("***"), std::string::npos);
    }
  }
}

TEST(DriveQuestion, LongLineNeverPassesTheLineBuffer) {
  ScriptConsole console(std::string(5000, 'q') + "\n");
  TempDir dir;
  PosixPlatform platform(DriveMap{}, dir.path());
  dorvant::Run run(platform, console);
  // The words, which follow the line buffer in the run, hold no typed
  // line: all of their bytes stay as they were.
  std::memset(run.words.current_word, 0x55, sizeof run.words.current_word);
  std::memset(run.words.previous_word, 0x55, sizeof run.words.previous_word);
  const std::string untouched(sizeof run.words.current_word, '\x55');
  ASSERT_TRUE(ask_backup_drive(run).goes_on());
  EXPECT_EQ(std::string(run.typed_line), std::string(80, 'q'));
  EXPECT_EQ(std::string(run.words.current_word, sizeof run.words.current_word),
            untouched);
  EXPECT_EQ(std::string(run.words.previous_word, sizeof run.words.previous_word),
            untouched.substr(0, sizeof run.words.previous_word));
}

// The drive letters are A to Z in either case, wherever a letter is
// taken: typed at the question, given with --drive, or named in front of
// a file (the drive map, whose settings DORVANT_DRIVE_A to _Z are). The
// characters on each side of the two ranges are no drive.
enum class DriveLayer { kQuestion, kOption, kDriveMap, kRun };

// The letter chosen, as the layer sees it, or why nothing was.
std::string drive_chosen(DriveLayer layer, const std::string& typed) {
  switch (layer) {
    case DriveLayer::kQuestion: {
      // A refused answer brings the question back; b answers it.
      ScriptConsole console(typed + "\nb\n");
      TempDir dir;
      PosixPlatform platform(DriveMap{}, dir.path());
      dorvant::Run run(platform, console);
      EXPECT_TRUE(ask_backup_drive(run).goes_on()) << typed;
      return std::string(run.files.answer) + " at question " +
             std::to_string(count_of(console.output(), kDriveQuestion));
    }
    case DriveLayer::kOption: {
      const char* args[] = {"dorvant", "--drive", typed.c_str()};
      const CommandLine line = parse_command_line(3, args);
      return line.command == Command::kRun
                 ? std::string(1, line.options.drive) + ":"
                 : line.problem;
    }
    case DriveLayer::kDriveMap: {
      DriveMap map;
      for (char letter = 'A'; letter <= 'Z'; ++letter) {
        map.set(letter, std::string("/drive_") + letter);
      }
      std::string path;
      return map.resolve("/here", (typed + ":VESKOR.BAK").c_str(), &path)
                 ? path
                 : "no drive";
    }
    case DriveLayer::kRun: {
      // A whole run whose backup goes where the typed drive is set to.
      TempDir dir;
      const std::string dictionary = testing::make_dictionary(
          {{729, testing::from_hex("00 61 6E 74")}});
      dir.write("KALDER.DIC", dictionary);
      dir.write("KALDER.ADD", "A cat\n");
      DriveMap map;
      map.set(static_cast<char>(typed[0] & ~0x20), dir.make_subdir("drive"));
      PosixPlatform platform(map, dir.path());
      ScriptConsole console(typed + "\nn\n");
      const int code = run_update(platform, console);
      const std::string backup = dir.file("drive/VESKOR.BAK");
      const std::string report = "\nYour backup dictionary is: ";
      const size_t named = console.output().find(report);
      return "exit " + std::to_string(code) + ", " +
             (named == std::string::npos
                  ? "no backup named"
                  : console.output().substr(named + report.size(), 12)) +
             (testing::read_file(backup) == dictionary ? ", copied whole"
                                                      : ", not copied");
    }
  }
  return "?";
}

TEST(DriveLetters, AToZInEitherCaseAndNothingBesideThem) {
  using L = DriveLayer;
  const std::string no_letter = "--drive wants a drive letter A to Z, not '";
  struct Case {
    DriveLayer layer;
    std::string typed;
    std::string chosen;
  } cases[] = {
      {L::kQuestion, "A", "A: at question 1"},
      {L::kQuestion, "Z", "Z: at question 1"},
      {L::kQuestion, "a", "A: at question 1"},
      {L::kQuestion, "z", "Z: at question 1"},
      {L::kQuestion, "@", "B: at question 2"},
      {L::kQuestion, "[", "B: at question 2"},
      {L::kQuestion, "`", "B: at question 2"},
      {L::kQuestion, "{", "B: at question 2"},
      {L::kOption, "A", "A:"},
      {L::kOption, "Z", "Z:"},
      {L::kOption, "a", "A:"},
      {L::kOption, "z", "Z:"},
      {L::kOption, "@", no_letter + "@'"},
      {L::kOption, "[", no_letter + "['"},
      {L::kOption, "`", no_letter + "`'"},
      {L::kOption, "{", no_letter + "{'"},
      {L::kDriveMap, "A", "/drive_A/VESKOR.BAK"},
      {L::kDriveMap, "Z", "/drive_Z/VESKOR.BAK"},
      {L::kDriveMap, "a", "/drive_A/VESKOR.BAK"},
      {L::kDriveMap, "z", "/drive_Z/VESKOR.BAK"},
      {L::kDriveMap, "@", "no drive"},
      {L::kDriveMap, "[", "no drive"},
      {L::kDriveMap, "`", "no drive"},
      {L::kDriveMap, "{", "no drive"},
      {L::kRun, "a", "exit 0, A:VESKOR.BAK, copied whole"},
      {L::kRun, "Z", "exit 0, Z:VESKOR.BAK, copied whole"},
  };
  const char* const layer_names[] = {"question", "option", "drive map", "run"};
  for (const Case& c : cases) {
    EXPECT_EQ(drive_chosen(c.layer, c.typed), c.chosen)
        << layer_names[static_cast<int>(c.layer)] << ", " << c.typed;
  }
}

struct EraseAnswer {
  std::string typed;
  bool erased;
  int questions;
};

TEST(EraseQuestion, YesErasesNoKeepsAnythingElseAsksAgain) {
  const EraseAnswer cases[] = {
      {"y\n", true, 1},        {"Y\n", true, 1},  {"n\n", false, 1},
      {"N\n", false, 1},       {"ny\n", true, 1},  // the last letter counts
      {"yes\nn\n", false, 2},  // read as S
      {"\ny\n", true, 2},      {"x\n\nN\n", false, 3},
      {"", false, 1},          {"maybe\n", false, 2},  // input ends: kept
  };
  for (const EraseAnswer& c : cases) {
    TempDir dir;
    dir.write("KALDER.ADD", "A cat\n");
    ScriptConsole console(c.typed);
    PosixPlatform platform(DriveMap{}, dir.path());
    dorvant::Run run(platform, console);
    ASSERT_TRUE(platform.identify_name("KALDER.ADD", &run.files.list_identity).ok());
    offer_list_erase(run);
    EXPECT_EQ(count_of(console.output(), kEraseQuestion), c.questions) << c.typed;
    EXPECT_EQ(dir.exists("KALDER.ADD"), !c.erased) << c.typed;
    EXPECT_EQ(console.output().find("\nKALDER.ADD erased.") != std::string::npos,
              c.erased)
        << c.typed;
  }
}

TEST(EraseQuestion, FailedDeletionIsReportedNotFatal) {
  struct Asked {
    std::string output;
    bool list_kept;
    std::vector<testing::OpRecord> log;
  };
  // "y" answered over a list that was read; operation fail_at fails.
  const auto ask = [](int fail_at) {
    TempDir dir;
    dir.write("KALDER.ADD", "A cat\n");
    ScriptConsole console("y\n");
    PosixPlatform posix(DriveMap{}, dir.path());
    testing::FaultPlatform platform(posix);
    dorvant::Run run(platform, console);
    EXPECT_TRUE(posix.identify_name("KALDER.ADD", &run.files.list_identity).ok());
    platform.fail_at(fail_at, testing::Fault::kFail);
    offer_list_erase(run);
    return Asked{console.output(), dir.exists("KALDER.ADD"), platform.log()};
  };
  const int removal = testing::operation_number(
      ask(0).log, testing::role(testing::Op::kRemove, "KALDER.ADD"));
  ASSERT_GT(removal, 0);
  const Asked failed = ask(removal);
  EXPECT_EQ(failed.output, kEraseQuestion + "\n*** Could not erase KALDER.ADD");
  EXPECT_TRUE(failed.list_kept);
}

// The list is erased only if it is still the file that was read: the same
// inode, size and time of its last change.
TEST(EraseQuestion, ListChangedDuringTheRunIsKept) {
  struct Change {
    const char* what;
    void (*apply)(const TempDir& dir);
  } const changes[] = {
      {"appended to", [](const TempDir& dir) { dir.write("KALDER.ADD", "A cat\nA dog\n"); }},
      {"rewritten, same size, later time",
       [](const TempDir& dir) {
         dir.write("KALDER.ADD", "A cow\n");
         const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ::utimensat(AT_FDCWD, dir.file("KALDER.ADD").c_str(), later, 0);
       }},
      {"replaced by another file of the same size and time",
       [](const TempDir& dir) {
         struct stat before;
         ::stat(dir.file("KALDER.ADD").c_str(), &before);
         dir.write("KALDER.NEW", "A cow\n");
         const timespec same[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, dir.file("KALDER.NEW").c_str(), same, 0);
         ::rename(dir.file("KALDER.NEW").c_str(), dir.file("KALDER.ADD").c_str());
       }},
      {"removed", [](const TempDir& dir) { ::unlink(dir.file("KALDER.ADD").c_str()); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir dir;
    dir.write("KALDER.ADD", "A cat\n");
    ScriptConsole console("y\n");
    PosixPlatform platform(DriveMap{}, dir.path());
    dorvant::Run run(platform, console);
    ASSERT_TRUE(platform.identify_name("KALDER.ADD", &run.files.list_identity).ok());
    change.apply(dir);
    const std::string now = dir.read("KALDER.ADD");
    offer_list_erase(run);
    EXPECT_EQ(console.output(),
              kEraseQuestion +
                  "\n*** KALDER.ADD changed during the run, so it was not erased.");
    EXPECT_EQ(dir.read("KALDER.ADD"), now);
  }
}

// Before the question, one line counts the requests that were not applied,
// and says where the list was cut if it was.
TEST(EraseQuestion, RequestsNotAppliedAreCountedBeforeTheQuestion) {
  struct Case {
    int not_applied;
    int read_up_to;
    std::string line;
  } const cases[] = {
      {0, 0, ""},
      {1, 0, "\n*** 1 request in KALDER.ADD was not applied."},
      {7, 0, "\n*** 7 requests in KALDER.ADD were not applied."},
      {0, 440, "\n*** The list past line 440 was not read."},
      {2, 440,
       "\n*** 2 requests in KALDER.ADD were not applied, and the list past "
       "line 440 was not read."},
  };
  for (const Case& c : cases) {
    ScriptConsole console("n\n");
    testing::MemoryPlatform platform;
    dorvant::Run run(platform, console);
    run.records_not_applied = c.not_applied;
    run.list.read_up_to = static_cast<int16_t>(c.read_up_to);
    offer_list_erase(run);
    EXPECT_EQ(console.output(), c.line + kEraseQuestion);
  }
}

}  // namespace
}  // namespace dorvant
