// The update list as the program reads it: the transcript up to the word
// count, and the runs that the list ends before the backup question.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/dictionary_image.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

using namespace std::string_literals;

// Each text that can follow this one begins with its own line feeds, so expected transcripts are
// built by plain joining.
const std::string kReading = "DORVANT\nReading the list of words in KALDER.ADD ....";
const std::string kLimits =
    "\n\n*** Input word list is too large. 500 is maximum at one time."
    "\n    DORVANT will process the first 500 lines.";
const std::string kNoRecords = "\n\n*** No records to process.";
const std::string kDriveQuestion = "\n\nEnter the drive letter";

// Each word follows a zero byte: ant and box under key 729, cat under 2234. The keys fit three
// letters read in base 27 with a as 1: cat is 3*729 + 1*27 + 20 = 2234, and a alone is 729.
std::string dictionary() {
  return make_dictionary(
      {{729, from_hex("00 61 6E 74 00 62 6F 78")}, {2234, from_hex("00 63 61 74")}});
}

// The typed answers c and n matter only to a run that gets past the list.
ProcessResult run_with_list(const TempDir& dir, const std::string& list) {
  dir.write("KALDER.DIC", dictionary());
  dir.write("KALDER.ADD", list);
  return run_dorvant(dir.path(), "c\nn\n");
}

std::string counted(int count) {
  return "\nAlphabetizing the list of words in KALDER.ADD ...."
         "\nTotal word count is: " + std::to_string(count);
}

std::string skipped(const char* reason, const std::string& line) {
  return std::string(reason) + line + "<-- Skipping record";
}
// Each reason puts its arrow 33 characters after its line feed, so the echoed lines start in the
// same column.
const char kFunction[] = "\n   Invalid function designation. -->";
const char kNoWord[] = "\n   No word following function.   -->";
const char kTooLong[] = "\n   This word is too long.        -->";
const char kNonAlpha[] = "\n   Non-alpha characters in word. -->";
const char kAboveZzz[] = "\n All words above 'zzz' accepted. -->";

// The transcript of a run that gets past the list, up to the backup question.
void expect_transcript(const ProcessResult& result, const std::string& expected) {
  ASSERT_EQ(result.signal, 0);
  // compare() below throws when it starts past the end of the output, so a short transcript has to
  // stop here. The assertion leaves only this helper, not the calling test.
  ASSERT_GE(result.out.size(), expected.size()) << result.out;
  EXPECT_EQ(hex(result.out.substr(0, expected.size())), hex(expected));
  EXPECT_EQ(result.out.compare(expected.size(), kDriveQuestion.size(),
                               kDriveQuestion), 0)
      << result.out;
}

// Several cases turn on what belongs to the word. A trailing space does: it makes "A cat "
// non-alpha and brings 30 letters to 31 characters, reported as too long, so length is judged
// before letters. A tab is not skipped as a leading space is, and a zero byte does not end the
// line.
TEST(UpdateListRun, EachSkippedLineIsReportedInLineOrder) {
  const std::string thirty = "abcdefghijklmnopqrstuvwxyzabcd";
  struct Line {
    std::string text;    // as written, before its line end
    std::string report;  // "" for a line that gives a record or is blank
  } lines[] = {
      {"a cat", ""},
      {"  D  Cat", ""},
      {"Dcat", ""},
      {"apple", ""},
      {"", ""},
      {"    ", ""},
      {"A cat ", skipped(kNonAlpha, "A cat ")},
      {"A " + thirty + " ", skipped(kTooLong, "A " + thirty + " ")},
      {"\tA dog", skipped(kFunction, "\tA dog")},
      {"A\tdog", skipped(kNonAlpha, "A\tdog")},
      {"A " + thirty, ""},
      {"A " + thirty + "e", skipped(kTooLong, "A " + thirty + "e")},
      {"A o'clock", ""},
      {"A 'tis", ""},
      {"A rock'n'roll", ""},
      {"A ZZZebra", skipped(kAboveZzz, "A ZZZebra")},
      {"A zz", ""},
      {"A zz'", ""},
      {"A caf\xE9", skipped(kNonAlpha, "A caf\xE9")},
      {"A emu\r", skipped(kNonAlpha, "A emu\r")},  // two CRs before the feed
      {"A cat\0A dog"s, skipped(kNonAlpha, "A cat\0A dog"s)},
      {"D", skipped(kNoWord, "D")},
      {"x", skipped(kFunction, "x")},
  };
  std::string list;
  std::string expected = kReading;
  for (const Line& line : lines) {
    list += line.text + "\r\n";
    expected += line.report;
  }
  // With this one, eleven lines give records, but the three for cat count once, hence the total of
  // 9.
  list += "A yak";  // no line feed, but the list ends there: a line
  // cat, pple, the 30 letters, oqclock, qtis, rock'n'roll, zz, zzq, yak
  expected += counted(9);

  TempDir dir;
  ProcessResult result = run_with_list(dir, list);
  expect_transcript(result, expected);
}

TEST(UpdateListRun, LimitMessagesFollowTheReadingMessage) {
  std::string list = "A cat\n";
  // These 499 lines fill 2 to 500, so "A dog" is the first line over the limit; it is neither
  // reported nor counted, which leaves a total of 1.
  for (int i = 1; i < 500; ++i) list += "x\n";
  list += "A dog\n";  // line 501
  std::string expected = kReading + kLimits;
  for (int i = 1; i < 500; ++i) expected += skipped(kFunction, "x");
  expected += counted(1);

  TempDir dir;
  expect_transcript(run_with_list(dir, list), expected);
}

TEST(UpdateListRun, ReadOf14990BytesEndsInsideLine441) {
  std::string list;
  for (int i = 0; i < 500; ++i) {
    std::string word = "abcdefghijklmnopqrstuvwxyzabc";
    // The last two letters number the word, i % 26 and then i / 26, so no word repeats and the
    // total equals the lines read.
    word.back() = static_cast<char>('a' + i % 26);
    word += static_cast<char>('a' + i / 26);
    list += "A " + word + "\r\n";
  }
  ASSERT_EQ(list.size(), 500u * 34);

  TempDir dir;
  expect_transcript(run_with_list(dir, list),
                    kReading +
                        "\n\n*** KALDER.ADD is too large to read at one time."
                        "\n    It was read only up to line 440; the rest was "
                        "not used." +
                        counted(440));
}

// Exits 7 and 8 come before the backup question, with every file as it was.
TEST(UpdateListRun, ListsThatEndTheRun) {
  // Code 7 goes with a list that has nothing before its end, code 8 with one that has content but
  // yields no record. The literal is split after \x1A because the A of "A cat" would otherwise be
  // taken as another hex digit.
  struct Case {
    const char* name;
    std::string list;
    int code;
    std::string messages;  // after the reading message
  } cases[] = {
      {"empty file", "", 7, "\n\n *** Empty KALDER.ADD file. ***"},
      {"Ctrl-Z first", "\x1A" "A cat\n", 7, "\n\n *** Empty KALDER.ADD file. ***"},
      {"one bad line without a line feed", "A c4t", 8,
       skipped(kNonAlpha, "A c4t") + kNoRecords},
      {"10 MB without a line feed", std::string(10 << 20, 'a'), 8,
       "\n\n*** KALDER.ADD is too large to read at one time."
       "\n    It was read only up to line 0; the rest was not used." +
           kNoRecords},
      {"500 blank lines", std::string(500, '\n'), 8, kNoRecords},
      {"500 blank lines, then a request", std::string(500, '\n') + "A cat\n", 8,
       kLimits + kNoRecords},
      {"only bad lines", "A c4t\n\nzebra\n", 8,
       skipped(kNonAlpha, "A c4t") + skipped(kFunction, "zebra") + kNoRecords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProcessResult result = run_with_list(dir, c.list);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(hex(result.out), hex(kReading + c.messages));
    EXPECT_EQ(dir.read("KALDER.DIC"), dictionary());
    // EXPECT_TRUE keeps a mismatch from printing both strings, one of which is 10 MB in one case.
    EXPECT_TRUE(dir.read("KALDER.ADD") == c.list);
    EXPECT_FALSE(dir.exists("VESKOR.BAK"));
  }
}

}  // namespace
}  // namespace dorvant::testing
