// The command line: what each option sets, what is refused, and a whole
// run answered by its options, which reads nothing from standard input.
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/memory_platform.h"
#include "support/run_texts.h"
#include "support/script_console.h"

namespace dorvant::testing {
namespace {

// The arguments come in by value, so putting a program name in the argv[0] slot leaves the
// caller's row as it was. The loop that builds the trace text still sees only the row's own
// arguments.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dorvant");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

// A drive or erase of 0 means the option was not given, so the run still has to ask. Drive letters
// are expected in upper case without the colon, so "b" and "B:" both give 'B'. A repeated --drive
// takes the later letter, and repeating --keep is no conflict.
TEST(CommandLine, OptionsSetTheAnswers) {
  struct Case {
    std::vector<const char*> args;
    Command command;
    char drive;
    char erase;
    // Rows that stop before these two fields expect both flags to be false.
    bool dry_run = false;
    bool restore = false;
  } cases[] = {
      {{}, Command::kRun, 0, 0},
      {{"--drive", "b"}, Command::kRun, 'B', 0},
      {{"--drive", "B:"}, Command::kRun, 'B', 0},
      {{"--drive=q"}, Command::kRun, 'Q', 0},
      {{"--drive", "a", "--drive", "c"}, Command::kRun, 'C', 0},
      {{"--erase"}, Command::kRun, 0, 'Y'},
      {{"--keep", "--keep"}, Command::kRun, 0, 'N'},
      {{"--drive", "c", "--erase"}, Command::kRun, 'C', 'Y'},
      {{"--dry-run"}, Command::kRun, 0, 0, true},
      {{"--restore"}, Command::kRun, 0, 0, false, true},
      {{"--drive=b", "--restore"}, Command::kRun, 'B', 0, false, true},
      {{"--restore", "--help"}, Command::kHelp, 0, 0},
      {{"--erase", "--help", "--bogus"}, Command::kHelp, 0, 0},
      {{"KALDER.ADD", "--help"}, Command::kHelp, 0, 0},
      {{"--version"}, Command::kVersion, 0, 0},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(line.command, c.command);
    // Help and version rows check the command alone. The row with --restore before --help leaves
    // restore false in the table, so comparing options there would test a value the row does not
    // mean to state.
    if (c.command != Command::kRun) continue;
    EXPECT_EQ(line.options.drive, c.drive);
    EXPECT_EQ(line.options.erase, c.erase);
    EXPECT_EQ(line.options.dry_run, c.dry_run);
    EXPECT_EQ(line.options.restore, c.restore);
  }
}

// The rows also fix which problem wins. --drive takes the next argument whatever it is, so
// "--erase" after it is a bad letter. An unknown option is reported ahead of a stray word that
// came before it. After "--", "--bogus" counts as a word, and so does a lone "-".
TEST(CommandLine, UnusableLinesAreUsageErrors) {
  struct Case {
    std::vector<const char*> args;
    std::string problem;
  } cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--drive"}, "--drive wants a drive letter"},
      {{"--drive", "cd"}, "--drive wants a drive letter A to Z, not 'cd'"},
      {{"--drive=1"}, "--drive wants a drive letter A to Z, not '1'"},
      {{"--drive", "c:x"}, "--drive wants a drive letter A to Z, not 'c:x'"},
      {{"--drive", "--erase"},
       "--drive wants a drive letter A to Z, not '--erase'"},
      {{"--erase", "--keep"}, "--erase and --keep cannot both be given"},
      {{"--Erase"}, "unknown option '--Erase'"},
      // Words that are not options: the run reads KALDER.ADD only.
      {{"ignored", "-"},
       "unexpected arguments 'ignored', '-'; the list is always KALDER.ADD in "
       "the current directory"},
      {{"--dry-run", "--", "--bogus"},
       "unexpected argument '--bogus'; the list is always KALDER.ADD in the "
       "current directory"},
      {{"mylist.txt", "--bogus"}, "unknown option '--bogus'"},
      // A restore asks only for the drive.
      {{"--restore", "--erase"}, "--restore takes only --drive"},
      {{"--keep", "--restore"}, "--restore takes only --drive"},
      {{"--restore", "--dry-run"}, "--restore takes only --drive"},
      {{"--restore", "VESKOR.BAK"},
       "unexpected argument 'VESKOR.BAK'; the list is always KALDER.ADD in the "
       "current directory"},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.command, Command::kUsageError) << c.problem;
    EXPECT_EQ(line.problem, c.problem);
  }
}

struct Result {
  int code;
  std::string output;
  int reads;
  bool list_kept;
  bool backup_made;
};

// Each call builds its own platform, so no files carry over from one run to the next. The list
// holds two records: one adds bee, the other deletes cat, the only word of the second block.
Result run_with(const RunOptions& options, const std::string& typed) {
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] =
      make_dictionary({{729, from_hex("00 61 6E 74")}, {2234, from_hex("00 63 61 74")}});
  platform.files()["KALDER.ADD"] = "A bee\nD cat\n";
  ScriptConsole console(typed);
  Result result;
  result.code = run_update(platform, console, options);
  result.output = console.output();
  result.reads = console.reads();
  // Asked only after the run, when the list has been erased or kept and the backup made or not.
  result.list_kept = platform.exists("KALDER.ADD");
  result.backup_made = platform.exists("VESKOR.BAK");
  return result;
}

// Removes each occurrence, searching from the start again after every cut. The part must not be
// empty: an empty one is found at 0 every time and the loop would not end.
std::string without(std::string text, const std::string& part) {
  for (size_t at; (at = text.find(part)) != std::string::npos;) {
    text.erase(at, part.size());
  }
  return text;
}

// The options give the answers that would be typed: the same run, without
// the questions, and not one read of standard input.
TEST(CommandLine, OptionsAnswerTheQuestionsOfAWholeRun) {
  struct Case {
    char drive;
    char erase;
    std::string typed;  // the interactive run's answers
    int reads;
    bool list_kept;
  } cases[] = {
      {'C', 'Y', "c\ny\n", 0, false},
      {'C', 'N', "c\nn\n", 0, true},
      {'C', 0, "c\nn\n", 1, true},  // the erase question is still asked
      {0, 'Y', "c\ny\n", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The baseline run has no options set, so both answers come from the typed text. Its output,
    // less the questions an option answers, is what the second run must print.
    Result asked = run_with(RunOptions{}, c.typed);
    ASSERT_EQ(asked.code, 0) << asked.output;
    RunOptions options;
    options.drive = c.drive;
    options.erase = c.erase;
    // What is still asked gets its answer typed.
    std::string typed = c.drive == 0 ? "c\n" : "";
    // Skips the two characters "c\n" to leave the erase answer. In the third row the drive is
    // given, so typed is just "n\n" and one read is expected.
    if (c.erase == 0) typed += c.typed.substr(2);
    Result answered = run_with(options, typed);
    EXPECT_EQ(answered.code, 0);
    EXPECT_EQ(answered.reads, c.reads);
    EXPECT_EQ(answered.list_kept, c.list_kept);
    std::string expected = asked.output;
    if (c.drive != 0) expected = without(expected, kDriveQuestion);
    if (c.erase != 0) expected = without(expected, kEraseQuestion);
    EXPECT_EQ(answered.output, expected);
  }
}

// Q is a letter the command line accepts, so the mistake shows only when the backup is opened. The
// word count of 2 printed before the message shows that the list had been read by then.
TEST(CommandLine, DriveOptionThatNamesNoDriveEndsWithCodeTwo) {
  RunOptions options;
  options.drive = 'Q';
  options.erase = 'Y';
  Result result = run_with(options, "");
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.reads, 0);
  EXPECT_TRUE(ends_with(result.output,
                        "\nTotal word count is: 2"
                        "\n\n*** Cannot open file Q:VESKOR.BAK ... Check drive."))
      << result.output;
  // The list stays although erase is 'Y', because the run failed before the dictionary was
  // updated.
  EXPECT_TRUE(result.list_kept);
  EXPECT_FALSE(result.backup_made);
}

}  // namespace
}  // namespace dorvant::testing
