// Reading KALDER.ADD and checking its lines into records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dictionary/block_index.h"
#include "list/line_check.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/op_role.h"
#include "unit/list_stage.h"

namespace dorvant::testing {
namespace {

using namespace std::string_literals;

const std::string kFunction = "\n   Invalid function designation. -->";
const std::string kNoWord = "\n   No word following function.   -->";
const std::string kTooLong = "\n   This word is too long.        -->";
const std::string kNonAlpha = "\n   Non-alpha characters in word. -->";
const std::string kAboveZzz = "\n All words above 'zzz' accepted. -->";
const std::string kSkipping = "<-- Skipping record";

std::string letters(int count) {
  std::string word;
  for (int i = 0; i < count; ++i) word += static_cast<char>('a' + i % 26);
  return word;
}

constexpr LineCheck kRecord = LineCheck::kRecord;
constexpr LineCheck kSkipped = LineCheck::kSkipped;

struct CheckedLine {
  LineCheck result = LineCheck::kNoLine;
  size_t position = 0;  // after the check
  char letter = '?';   // when accepted
  std::string word;    // when accepted
  std::string output;
};

// check_line on the line of line_length bytes at position in text, in
// memory of the text's own size so that a read past it is caught. Every
// byte it writes must be one of the record's, which stand where the line's
// word stood: the stored word, its NUL within the line or on its feed, and
// the letter in front of it; a skipped line leaves the text as it was.
CheckedLine check_in_text(const std::string& text, uint16_t position,
                          size_t line_length) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  ScriptConsole console;
  LineRecord record = 0;
  uint16_t at = position;
  CheckedLine checked;
  checked.result = check_line(console, bytes.data(),
                              static_cast<uint16_t>(bytes.size()), &at, &record);
  checked.position = at;
  checked.output = console.output();
  size_t written_from = bytes.size();
  size_t written_to = bytes.size();
  if (checked.result == kRecord) {
    const uint16_t offset = word_offset(record);
    EXPECT_GT(offset, position);
    EXPECT_LE(offset, position + line_length);
    if (offset <= position || offset > position + line_length) return checked;
    checked.letter = static_cast<char>(bytes[offset - 1u]);
    const char* word = reinterpret_cast<const char*>(bytes.data() + offset);
    checked.word.assign(word, strnlen(word, position + line_length - offset + 1));
    EXPECT_LE(offset + checked.word.size(), position + line_length)
        << "the word's NUL is past the line's feed";
    EXPECT_EQ(record, line_record(checked.word.c_str(), offset));
    written_from = offset - 1u;
    written_to = offset + checked.word.size();
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i >= written_from && i <= written_to) continue;
    if (bytes[i] != static_cast<uint8_t>(text[i])) {
      ADD_FAILURE() << "written at " << i;
      break;
    }
  }
  return checked;
}

struct LineCase {
  std::string line;
  LineCheck result;
  char letter;        // when accepted
  std::string word;   // when accepted
  std::string prefix;  // the message's start, "" for none
};

TEST(CheckLine, LinesGiveRecordsOrTheirMessage) {
  const LineCase cases[] = {
      {"a cat", kRecord, 'A', "cat", ""},
      {"  D  Cat", kRecord, 'D', "cat", ""},
      {"Dcat", kRecord, 'D', "cat", ""},
      {"apple", kRecord, 'A', "pple", ""},
      {"d   APPLE", kRecord, 'D', "apple", ""},
      {"", kSkipped, 0, "", ""},
      {"     ", kSkipped, 0, "", ""},
      {"x cat", kSkipped, 0, "", kFunction},
      {"\tA cat", kSkipped, 0, "", kFunction},
      {"\0A cat"s, kSkipped, 0, "", kFunction},
      {"A", kSkipped, 0, "", kNoWord},
      {"  d    ", kSkipped, 0, "", kNoWord},
      {"A\tcat", kSkipped, 0, "", kNonAlpha},
      {"A cat ", kSkipped, 0, "", kNonAlpha},
      {"A ca t", kSkipped, 0, "", kNonAlpha},
      {"A cat1", kSkipped, 0, "", kNonAlpha},
      {"A c\0at"s, kSkipped, 0, "", kNonAlpha},
      {"A\0"s, kSkipped, 0, "", kNonAlpha},
      {"A caf\xE9", kSkipped, 0, "", kNonAlpha},
      {"A \xC1pple", kSkipped, 0, "", kNonAlpha},
      {"A cat\r", kSkipped, 0, "", kNonAlpha},
      {"A " + letters(30), kRecord, 'A', letters(30), ""},
      {"A " + letters(31), kSkipped, 0, "", kTooLong},
      {"A " + letters(29) + " ", kSkipped, 0, "", kNonAlpha},
      {"A " + letters(30) + " ", kSkipped, 0, "", kTooLong},
      {"A " + letters(5000), kSkipped, 0, "", kTooLong},
      {"A o'clock", kRecord, 'A', "oqclock", ""},
      {"A 'tis", kRecord, 'A', "qtis", ""},
      {"A rock'n'roll", kRecord, 'A', "rock'n'roll", ""},
      {"A '''''", kRecord, 'A', "qqq''", ""},
      {"A ZZZebra", kSkipped, 0, "", kAboveZzz},
      {"A zzz", kSkipped, 0, "", kAboveZzz},
      {"A zz", kRecord, 'A', "zz", ""},
      {"A zz'", kRecord, 'A', "zzq", ""},
      {"A zzy", kRecord, 'A', "zzy", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(hex(c.line));
    // The line stands behind 100 bytes of other lines, and ends the text
    // or has a long line behind it.
    for (const std::string& after : {""s, "D " + letters(40) + "\n"}) {
      const std::string text = std::string(99, 'x') + "\n" + c.line + "\n" + after;
      const CheckedLine checked = check_in_text(text, 100, c.line.size());
      EXPECT_EQ(checked.result, c.result);
      EXPECT_EQ(checked.position, 100 + c.line.size() + 1);
      if (c.result == kRecord) {
        EXPECT_EQ(checked.letter, c.letter);
        EXPECT_EQ(checked.word, c.word);
      }
      std::string expected =
          c.prefix.empty() ? "" : c.prefix + c.line + kSkipping;
      EXPECT_EQ(hex(checked.output), hex(expected));
    }
  }
}

// The line check as it was made line by line: the line's end found first,
// then the function, the word's length and its stored form each looked at
// in turn. The one-pass check must agree with it on every line.
LineCheck model_check_line(Console& console, const uint8_t* line,
                           uint16_t length, char* letter, char* word) {
  const auto skip = [&](const char* format) {
    say_outside(console, format, reinterpret_cast<const char*>(line), length);
    return LineCheck::kSkipped;
  };
  uint16_t at = 0;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) return LineCheck::kSkipped;
  const uint8_t function = line[at];
  if (function == 'A' || function == 'a') {
    *letter = 'A';
  } else if (function == 'D' || function == 'd') {
    *letter = 'D';
  } else {
    return skip("\n   Invalid function designation. -->%s<-- Skipping record");
  }
  ++at;
  while (at < length && line[at] == ' ') ++at;
  if (at == length) {
    return skip("\n   No word following function.   -->%s<-- Skipping record");
  }
  const uint16_t word_length = static_cast<uint16_t>(length - at);
  if (word_length > kMaxListWord) {
    return skip("\n   This word is too long.        -->%s<-- Skipping record");
  }
  if (!stored_form(line + at, word_length, word)) {
    return skip("\n   Non-alpha characters in word. -->%s<-- Skipping record");
  }
  if (word[0] == 'z' && word[1] == 'z' && word[2] == 'z') {
    return skip("\n All words above 'zzz' accepted. -->%s<-- Skipping record");
  }
  return LineCheck::kRecord;
}

// Lines on every edge of the one pass (the eight-byte steps, the 30
// letters, each kind of byte that ends a word at each place), and random
// ones; each checked where other text follows it and where it ends the
// text exactly, in memory that ends there too.
TEST(CheckLine, OnePassAgreesWithTheLineByLineModel) {
  std::vector<std::string> lines = {"", " ", "   ", "A", "d", "a ", " D  ",
                                    "A zzz", "d ZZz", "a zz'", "A 'zz",
                                    "A zzzz", "A zzy", "\x1A", "A \x1A"};
  for (int count = 0; count <= 41; ++count) {
    lines.push_back("A " + letters(count));
    lines.push_back("  d   " + letters(count) + " ");
  }
  const std::string enders = "\0 \r\t\x1A\x7F\x80\xC1\xE1\xFF@[`{1'"s;
  for (int place = 0; place <= 33; ++place) {
    for (char ender : enders) {
      std::string word = letters(34);
      word[static_cast<size_t>(place)] = ender;
      lines.push_back("a " + word.substr(0, static_cast<size_t>(place) + 1));
      lines.push_back("D " + word.substr(0, static_cast<size_t>(place) + 3));
    }
  }
  std::mt19937 random(20261221);
  const std::string alphabet = "AaDdzZqQy' \r\x1A\0\x7F\x80\xE1\xFF@"s;
  for (int round = 0; round < 3000; ++round) {
    std::string line(std::uniform_int_distribution<size_t>(0, 45)(random), 'a');
    for (char& byte : line) {
      byte = random() % 3 == 0 ? alphabet[random() % alphabet.size()]
                               : static_cast<char>('a' + random() % 26);
    }
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(hex(line));
    ScriptConsole expected_console;
    char expected_letter = '?';
    char expected_word[kWordSlotSize + 1] = {};
    const LineCheck expected = model_check_line(
        expected_console, reinterpret_cast<const uint8_t*>(line.data()),
        static_cast<uint16_t>(line.size()), &expected_letter, expected_word);
    // Where the line ends the text, where a short line follows it, and
    // where a long one does.
    for (const std::string& after : {""s, "D y\n"s, "D " + letters(40) + "\n"}) {
      SCOPED_TRACE(hex(after));
      const std::string text = "A x\n" + line + "\n" + after;
      const CheckedLine checked = check_in_text(text, 4, line.size());
      ASSERT_EQ(checked.result, expected);
      EXPECT_EQ(checked.position, 4 + line.size() + 1);
      EXPECT_EQ(hex(checked.output), hex(expected_console.output()));
      if (checked.result == LineCheck::kRecord) {
        EXPECT_EQ(checked.letter, expected_letter);
        EXPECT_EQ(checked.word, std::string(expected_word));
      }
    }
  }
}

// A text whose last line has no feed gives no line; nothing past the text
// is read.
TEST(CheckLine, TextWithoutAFeedGivesNoLine) {
  for (const std::string& text :
       std::vector<std::string>{"", "   ", "A", "A cat", "x y", "A " + letters(40)}) {
    SCOPED_TRACE(text);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    ScriptConsole console;
    LineRecord record = 0;
    uint16_t position = 0;
    EXPECT_EQ(check_line(console, bytes.data(), static_cast<uint16_t>(bytes.size()),
                         &position, &record),
              LineCheck::kNoLine);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
  }
}

TEST(ReadUpdateList, TextRulesDecideWhatTheLinesAre) {
  struct Case {
    const char* name;
    std::string list;
    std::string messages;  // after the reading message
    std::vector<std::pair<char, std::string>> records;
  } cases[] = {
      {"CR LF dropped", "A cat\r\nd Dog\r\n", "", {{'A', "cat"}, {'D', "dog"}}},
      {"second CR kept", "A cat\r\r\nA dog\r\n",
       kNonAlpha + "A cat\r" + kSkipping, {{'A', "dog"}}},
      {"lone CR is a character", "A cat\rA dog\n",
       kNonAlpha + "A cat\rA dog" + kSkipping, {}},
      {"last line without a feed", "A cat\nA dog", "", {{'A', "cat"}, {'A', "dog"}}},
      {"only line without a feed", "A cat", "", {{'A', "cat"}}},
      {"last line ended by Ctrl-Z", "A cat\nA dog\x1A" "A emu\n", "",
       {{'A', "cat"}, {'A', "dog"}}},
      {"last line without a feed skipped", "A cat\nA d0g",
       kNonAlpha + "A d0g" + kSkipping, {{'A', "cat"}}},
      {"Ctrl-Z ends the list", "A cat\n\x1A" "A dog\n", "", {{'A', "cat"}}},
      // The read that looks for the end finds the list ended at the Ctrl-Z,
      // however much follows it: the list is whole, not cut.
      {"Ctrl-Z after a line without a feed, more than a read after it",
       "A abe\nA abf\x1A" + std::string(15000, 'x'), "",
       {{'A', "abe"}, {'A', "abf"}}},
      {"blank lines skipped quietly", "\n   \nA cat\n\n", "", {{'A', "cat"}}},
      // A NUL is a character of its line, never the end of one: this line
      // must not give the two requests "cat" and "dog".
      {"NUL inside a line", "A cat\0A dog\nA emu\n"s,
       kNonAlpha + "A cat\0A dog"s + kSkipping, {{'A', "emu"}}},
      {"NUL line", "\0\nA emu\n"s, kFunction + "\0"s + kSkipping,
       {{'A', "emu"}}},
      {"records in line order", "A dog\nx\nD cat\n",
       kFunction + "x" + kSkipping, {{'A', "dog"}, {'D', "cat"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListStageResult result = run_list_stage(c.list, ListStep::kWalk);
    EXPECT_EQ(result.code, c.records.empty() ? 8 : 0);
    std::string expected = kReadingMessage + c.messages;
    if (c.records.empty()) expected += "\n\n*** No records to process.";
    EXPECT_EQ(hex(result.output), hex(expected));
    EXPECT_EQ(result.records, c.records);
  }
}

const std::string kCutAtLine0 =
    "\n\n*** KALDER.ADD is too large to read at one time."
    "\n    It was read only up to line 0; the rest was not used.";

TEST(ReadUpdateList, NoDataEndsWithEmptyListNoLineEndsWithNoRecords) {
  struct Case {
    std::string list;
    int code;
    std::string message;
  } cases[] = {
      {"", 7, "\n\n *** Empty KALDER.ADD file. ***"},
      {"\x1A" "A cat\n", 7, "\n\n *** Empty KALDER.ADD file. ***"},
      {"A " + letters(20000), 8, kCutAtLine0 + "\n\n*** No records to process."},
      {letters(14990) + "\n", 8, kCutAtLine0 + "\n\n*** No records to process."},
      {"\n\n   \n", 8, "\n\n*** No records to process."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.list.substr(0, 16)));
    ListStageResult result = run_list_stage(c.list);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.output, kReadingMessage + c.message);
  }
}

const std::string kLimitMessages =
    "\n\n*** Input word list is too large. 500 is maximum at one time."
    "\n    DORVANT will process the first 500 lines.";

TEST(ReadUpdateList, OnlyTheFirst500LinesAreUsed) {
  std::string list;
  for (int i = 0; i < 499; ++i) list += "\n";
  list += "x\n";           // line 500: still checked
  list += "A zebra\n";     // line 501: valid, but beyond the limit
  ListStageResult result = run_list_stage(list);
  EXPECT_EQ(result.code, 8);
  EXPECT_EQ(result.output, kReadingMessage + kLimitMessages + kFunction + "x" +
                               kSkipping + "\n\n*** No records to process.");

  std::string blank(500, '\n');
  result = run_list_stage(blank + "A cat\n");
  EXPECT_EQ(result.code, 8);
  EXPECT_EQ(result.output, kReadingMessage + kLimitMessages +
                               "\n\n*** No records to process.");

  result = run_list_stage(blank);
  EXPECT_EQ(result.code, 8);
  EXPECT_EQ(result.output, kReadingMessage + "\n\n*** No records to process.");
}

// However the feeds fall in the text (lines of one length put them in the
// same place of every eight bytes; a long list spans many counts of them),
// every line up to the 500th is checked, and a 501st is refused.
TEST(ReadUpdateList, EveryLineIsCountedWhereverItsFeedFalls) {
  for (int length = 3; length <= 12; ++length) {
    for (int lines : {1, 255, 256, 257, 499, 500, 501}) {
      SCOPED_TRACE(std::to_string(length) + " bytes a line, " +
                   std::to_string(lines) + " lines");
      std::string list;
      for (int i = 0; i < lines; ++i) {
        std::string word = letters(length - 3) + "aa";
        word[word.size() - 2] = static_cast<char>('a' + i / 26 % 26);
        word[word.size() - 1] = static_cast<char>('a' + i % 26);
        list += 'A';
        list.append(word, word.size() - static_cast<size_t>(length - 1));
        list += '\n';
      }
      const ListStageResult result = run_list_stage(list, ListStep::kWalk);
      EXPECT_EQ(result.records.size(), static_cast<size_t>(std::min(lines, 500)));
      EXPECT_EQ(result.output.find(kLimitMessages) != std::string::npos,
                lines > 500);
    }
  }
}

// The word of line number i: 30 letters, distinct for every line.
std::string line_word(int i) {
  std::string word = letters(27);
  word += static_cast<char>('a' + i / 676);
  word += static_cast<char>('a' + i / 26 % 26);
  word += static_cast<char>('a' + i % 26);
  return word;
}

TEST(ReadUpdateList, ReadOf14990BytesCutsThe34ByteListAfterLine440) {
  std::string list;
  for (int i = 0; i < 500; ++i) list += "A " + line_word(i) + "\r\n";
  ASSERT_EQ(list.size(), 500u * 34);
  ListStageResult result = run_list_stage(list, ListStep::kWalk);
  EXPECT_EQ(result.code, 0);
  // The part of line 441 that the read holds is no request, and is said so.
  EXPECT_EQ(result.output,
            kReadingMessage +
                "\n\n*** KALDER.ADD is too large to read at one time."
                "\n    It was read only up to line 440; the rest was not used.");
  ASSERT_EQ(result.records.size(), 440u);
  for (int i = 0; i < 440; ++i) {
    EXPECT_EQ(result.records[i], std::make_pair('A', line_word(i))) << i;
  }
  EXPECT_EQ(result.read_up_to, 440);
  EXPECT_EQ(result.not_applied, 1);
}

// Whether the one read reached the end of the list decides about the text
// after its last line feed: a line when the list ends there, else cut off.
TEST(ReadUpdateList, TextAfterTheLastFeedIsALineOnlyAtTheEndOfTheList) {
  const std::string line = "A " + line_word(0) + "\n";  // 33 bytes
  std::string full;  // 454 lines and 8 bytes: 14990 bytes
  for (int i = 0; i < 454; ++i) full += "A " + line_word(i) + "\n";
  full += "A " + letters(5) + "\n";
  ASSERT_EQ(full.size(), 14990u);
  struct Case {
    const char* name;
    std::string list;
    size_t records;
    int16_t read_up_to;
    int32_t not_applied;
  } const cases[] = {
      // Exactly 14990 bytes, the last line without its feed: all of it.
      {"ends at the read's last byte", full.substr(0, 14989), 455, 0, 0},
      // The read ends right after a feed, the list goes on: nothing cut
      // in a line, but the rest was not read.
      {"goes on after a whole line", full + line, 455, 455, 0},
      // The read ends inside line 455, so it is not a request.
      {"goes on inside a line", full.substr(0, 14989) + "q\n", 454, 454, 1},
      // Blank text is not a request, also when cut.
      {"cut inside blanks", full.substr(0, 14982) + std::string(20, ' ') + "\n",
       454, 454, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListStageResult result = run_list_stage(c.list, ListStep::kWalk);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.records.size(), c.records);
    EXPECT_EQ(result.read_up_to, c.read_up_to);
    EXPECT_EQ(result.not_applied, c.not_applied);
    EXPECT_EQ(result.output.find("too large to read") != std::string::npos,
              c.read_up_to > 0);
  }
}

// Lines past the 500th are requests that the run leaves unapplied; a line
// skipped with its own message is no request, and a blank line none either.
TEST(ReadUpdateList, LinesPastTheLimitCountAsNotAppliedSkippedLinesDoNot) {
  std::string list = "x\n\n   \nA cat\nA c4t\n";
  for (int i = 5; i < 500; ++i) list += "\n";
  list += "A dog\n\nD emu\n  \n";
  ListStageResult result = run_list_stage(list, ListStep::kWalk);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.not_applied, 2);
  EXPECT_EQ(result.read_up_to, 0);
}

TEST(ReadUpdateList, FailedReadEndsTheRunBeforeAnyFileIsWritten) {
  TempDir dir;
  std::string dictionary = make_dictionary({{729, from_hex("00 61 6E 74")}});
  dir.write("KALDER.DIC", dictionary);
  dir.write("KALDER.ADD", "A cat\n");
  PosixPlatform posix(DriveMap{}, dir.path());

  // Find the list's read in a clean run, then fail it.
  int list_read = 0;
  {
    FaultPlatform probe(posix);
    ScriptConsole console("c\nn\n");
    run_update(probe, console);
    list_read = operation_number(probe.log(), role(Op::kRead, "KALDER.ADD"));
    ASSERT_NE(list_read, 0);
  }
  dir.write("KALDER.DIC", dictionary);
  std::remove(dir.file("VESKOR.BAK").c_str());

  FaultPlatform faulty(posix);
  faulty.fail_at(list_read, Fault::kFail);
  ScriptConsole console("c\nn\n");
  EXPECT_EQ(run_update(faulty, console), 7);
  EXPECT_EQ(console.output(), "DORVANT" + kReadingMessage +
                                  "\n\n*** Cannot read the KALDER.ADD file.");
  EXPECT_EQ(console.reads(), 0);
  for (const OpRecord& op : faulty.log()) EXPECT_NE(op.op, Op::kOpenWrite);
  EXPECT_EQ(dir.read("KALDER.DIC"), dictionary);
  EXPECT_EQ(dir.read("KALDER.ADD"), "A cat\n");
  EXPECT_FALSE(dir.exists("VESKOR.BAK"));
}

// Whatever bytes the list holds, the stage ends in one of its three ways
// and every record it keeps obeys the rules of a stored request.
TEST(ReadUpdateList, RandomBytesGiveOnlyWellFormedRecords) {
  std::mt19937 random(20240611);
  const std::string alphabet =
      "AaDdcatzZ'' \t\r\n\n\n\x1A\x00\x80\xE9\xFF@1"s;
  int rounds_with_records = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    size_t size = round == 0 ? 10u * 1024 * 1024
                             : std::uniform_int_distribution<size_t>(0, 20000)(random);
    int feed_rate = std::uniform_int_distribution<int>(0, 3)(random);
    std::string list(size, ' ');
    for (char& byte : list) {
      int pick = std::uniform_int_distribution<int>(0, 99)(random);
      if (pick < 3 * feed_rate) {
        byte = '\n';
      } else if (pick < 15 + 3 * feed_rate) {
        byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      } else {
        byte = alphabet[random() % alphabet.size()];
      }
      if (byte == '\x1A' && random() % 50 != 0) byte = 'a';  // Ctrl-Z, rarely
    }
    ListStageResult result = run_list_stage(list);
    ASSERT_TRUE(result.code == 0 || result.code == 7 || result.code == 8)
        << result.code;
    ASSERT_EQ(result.output.rfind(kReadingMessage, 0), 0u);
    if (result.code != 0) continue;
    ++rounds_with_records;
    ASSERT_GE(result.records.size(), 1u);
    ASSERT_LE(result.records.size(), 500u);
    for (size_t i = 0; i < result.records.size(); ++i) {
      const auto& [letter, word] = result.records[i];
      ASSERT_TRUE(letter == 'A' || letter == 'D');
      ASSERT_GE(word.size(), 1u);
      ASSERT_LE(word.size(), 30u);
      ASSERT_NE(word.rfind("zzz", 0), 0u) << word;
      for (size_t j = 0; j < word.size(); ++j) {
        bool lower = word[j] >= 'a' && word[j] <= 'z';
        ASSERT_TRUE(lower || (word[j] == '\'' && j >= 3)) << word;
      }
      if (i > 0) {
        ASSERT_LT(result.records[i - 1].second, word);
      }
      ASSERT_EQ(result.keys[i], static_cast<int16_t>(word_key(word.c_str())));
    }
  }
  // The generator must reach the records, not only the fatal ends.
  EXPECT_GT(rounds_with_records, 30);
}

}  // namespace
}  // namespace dorvant::testing
