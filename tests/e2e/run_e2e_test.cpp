// The program as a user runs it: real files in a fresh directory, answers
// on standard input, the transcript and the exit code compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dictionary_image.h"
#include "support/process_runner.h"
#include "support/run_texts.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// The first block holds ant and box, the second cat. Each word is a count of letters shared with
// the word before it, then its other letters. Adding cat to this dictionary changes nothing;
// adding bee changes the file.
std::string sample_dictionary() {
  return make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                          {2234, from_hex("00 63 61 74")}});
}

// Settings come before arguments, so a caller that has just arguments to give passes {} for env.
ProcessResult run_in(const TempDir& dir, const std::string& typed,
                     std::vector<std::pair<std::string, std::string>> env = {},
                     std::vector<std::string> args = {}) {
  return run_dorvant(dir.path(), typed, std::move(env), std::move(args));
}

// The requests cover words already present (cat, ant), a new one (bee), a deletion (box), an
// absent word (dog) and an invalid function (x). The transcript takes them in alphabetical order
// and counts 5, since the sixth line is skipped.
TEST(RunEndToEnd, WholeRunTranscriptAndFiles) {
  TempDir dir;
  // In the middle block 01 6F 78 is box: one letter kept from bat, then ox. A word's bytes depend
  // on the word before it, so an insertion or deletion can change its neighbour's coding too.
  std::string before = make_dictionary({{729, from_hex("00 61 6E 74")},
                                        {1458, from_hex("00 62 61 74 01 6F 78")},
                                        {2187, from_hex("00 63 61 74 01 6F 77")}});
  dir.write("KALDER.DIC", before);
  // The first line ends in CR LF and Dog has a capital; the transcript must still show plain cat
  // and dog, so neither may affect the search.
  dir.write("KALDER.ADD", "A cat\r\nD box\nA bee\nd Dog\nA ant\nx bad line\n");
  // The empty line is no drive letter and yes is not taken for Y, so each question is asked twice:
  // four typed lines give two answers, c and y.
  ProcessResult result = run_in(dir, "\nc\nyes\ny\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            "DORVANT"
            "\nReading the list of words in KALDER.ADD ...."
            "\n   Invalid function designation. -->x bad line<-- Skipping record"
            "\nAlphabetizing the list of words in KALDER.ADD ...."
            "\nTotal word count is: 5" +
                kDriveQuestion + kDriveQuestion +
                "\n\nCreating VESKOR.BAK ....."
                "\n *** ant *** Word already in dictionary"
                "\n  Adding bee"
                "\nDeleting box"
                "\n *** cat *** Word already in dictionary"
                "\n *** dog *** not in dictionary. Cannot delete."
                "\n\nKALDER dictionary successfully updated."
                "\nYour backup dictionary is: C:VESKOR.BAK" +
                kEraseQuestion + kEraseQuestion + "\nKALDER.ADD erased.");
  EXPECT_EQ(result.err, "");
  // bee goes between bat and box, coded after bat; box, the last entry, goes.
  EXPECT_EQ(hex(dir.read("KALDER.DIC")),
            hex(make_dictionary({{729, from_hex("00 61 6E 74")},
                                 {1458, from_hex("00 62 61 74 01 BF")},
                                 {2187, from_hex("00 63 61 74 01 6F 77")}})));
  EXPECT_EQ(dir.read("VESKOR.BAK"), before);
  EXPECT_FALSE(dir.exists("KALDER.ADD"));
}

// Standard output that cannot be written (a full disk): the run says so
// on standard error. A dry run, whose output is all it gives, then fails;
// an update keeps the code that tells what became of the dictionary.
TEST(RunEndToEnd, OutputThatCannotBeWrittenIsSaidAndFailsADryRun) {
  const std::string cause =
      "dorvant: cannot write standard output: No space left on device\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool sound;  // the dictionary passes the header check
    int code;
    std::string err_start;  // the run's own cause line, before cause
  } const cases[] = {
      {"dry run", {"--dry-run"}, true, 1, ""},
      {"update", {"--drive", "c", "--keep"}, true, 0, ""},
      {"failed update", {"--drive", "c", "--keep"}, false, 1,
       "dorvant: cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Nine bytes are too few to pass the header check, so the failed update puts its own cause
    // line on standard error ahead of the one about output.
    const std::string dictionary =
        c.sound ? sample_dictionary() : sample_dictionary().substr(0, 9);
    dir.write("KALDER.DIC", dictionary);
    dir.write("KALDER.ADD", "A bee\n");
    ProcessRequest request;
    request.program = "/bin/sh";
    // sh -c takes the word after the script as $0, so exec starts dorvant with the words appended
    // below as $@. Writes to /dev/full fail for lack of space, and exec replaces the shell, so the
    // exit code and standard error are dorvant's own.
    request.args = {"-c", "exec \"$0\" \"$@\" > /dev/full", dorvant_binary()};
    request.args.insert(request.args.end(), c.args.begin(), c.args.end());
    request.dir = dir.path();
    request.timeout_seconds = 10;
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.exit_code, c.code) << result.err;
    EXPECT_TRUE(ends_with(result.err, cause)) << result.err;
    // rfind with position 0 tests for a prefix. An empty err_start matches any text, so the next
    // check demands that cause is the whole of standard error.
    EXPECT_EQ(result.err.rfind(c.err_start, 0), 0u) << result.err;
    if (c.err_start.empty()) {
      EXPECT_EQ(result.err, cause);
    }
    // Of the three cases just the update has code 0. The sample lacks bee, so there the file must
    // differ; in the others it must be unchanged.
    const bool updated = c.code == 0 && c.args[0] != "--dry-run";
    EXPECT_EQ(dir.read("KALDER.DIC") == dictionary, !updated);
  }
}

TEST(RunEndToEnd, MissingFilesEndWithCodeOne) {
  struct Case { bool dictionary; bool list; std::string message; } cases[] = {
      {false, false, "\n\n*** Cannot open the KALDER.DIC file"},
      {false, true, "\n\n*** Cannot open the KALDER.DIC file"},
      {true, false, "\n\n*** Cannot open the KALDER.ADD file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.dictionary) dir.write("KALDER.DIC", sample_dictionary());
    if (c.list) dir.write("KALDER.ADD", "A cat\n");
    ProcessResult result = run_in(dir, "c\nn\n");
    EXPECT_EQ(result.exit_code, 1);
    // The message follows the title directly, so both files are checked before any question is
    // asked and the typed answers go unused. With both missing, the dictionary is the one
    // reported.
    EXPECT_EQ(result.out, "DORVANT" + c.message + kAdvice);
    EXPECT_FALSE(dir.exists("VESKOR.BAK"));
  }
}

TEST(RunEndToEnd, DamagedDictionaryIsRefusedBeforeAnyBackup) {
  TempDir dir;
  std::string damaged = sample_dictionary();
  damaged[0] = 0;  // block count 0
  damaged[1] = 0;
  dir.write("KALDER.DIC", damaged);
  dir.write("KALDER.ADD", "A cat\n");
  ProcessResult result = run_in(dir, "c\nn\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out,
            "DORVANT\n\n*** KALDER.DIC is not a sound dictionary: block count 0 "
            "is outside 1 to 600.\n    Nothing has been changed.");
  EXPECT_EQ(dir.read("KALDER.DIC"), damaged);
  EXPECT_FALSE(dir.exists("VESKOR.BAK"));
}

// A drive fails here in three ways: its setting is absent, empty, or names a missing directory.
// The runs share one directory because a failed run must leave the dictionary and the list intact,
// as the last checks confirm.
TEST(RunEndToEnd, DriveThatDoesNotExistEndsWithCodeTwo) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", "A cat\n");
  ProcessResult result = run_in(dir, "q\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(ends_with(result.out,
                        kDriveQuestion +
                            "\n\n*** Cannot open file Q:VESKOR.BAK ... Check drive."))
      << result.out;
  EXPECT_EQ(result.err,
            "dorvant: cannot create 'Q:VESKOR.BAK': drive Q: names no "
            "directory (DORVANT_DRIVE_Q is not set)\n");
  // Set, but to nothing: named as empty.
  result = run_in(dir, "q\n", {{"DORVANT_DRIVE_Q", ""}});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err,
            "dorvant: cannot create 'Q:VESKOR.BAK': drive Q: names no "
            "directory (DORVANT_DRIVE_Q is empty)\n");
  // A drive whose directory is missing: the directory and the reason.
  result = run_in(dir, "b\n", {{"DORVANT_DRIVE_B", dir.file("nope")}});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(ends_with(result.out,
                        "\n\n*** Cannot open file B:VESKOR.BAK ... Check drive."));
  EXPECT_EQ(result.err, "dorvant: cannot create '" + dir.file("nope") +
                            "/VESKOR.BAK' (drive B:): No such file or directory\n");
  EXPECT_EQ(dir.read("KALDER.DIC"), sample_dictionary());
  EXPECT_TRUE(dir.exists("KALDER.ADD"));
}

TEST(RunEndToEnd, EndOfInputAtTheDriveQuestionTouchesNoFile) {
  // With false the input is open but empty, with true it is closed from the start. Both must end
  // alike with code 2: without a drive there is no place for the backup, so no update may begin.
  for (bool closed : {false, true}) {
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", "A cat\n");
    ProcessRequest request{dorvant_binary(), {}, dir.path(), "", closed, {}};
    request.timeout_seconds = 10;  // no end of input must mean no answer
    ProcessResult result = run_process(request);
    EXPECT_EQ(result.exit_code, 2) << "closed " << closed;
    EXPECT_TRUE(ends_with(result.out, kDriveQuestion +
                                          "\n\n*** No drive letter given: "
                                          "standard input has ended."))
        << result.out;
    EXPECT_FALSE(dir.exists("VESKOR.BAK"));
    EXPECT_EQ(dir.read("KALDER.DIC"), sample_dictionary());
  }
}

// The cases also vary the typing: b with a colon, a in lower case, Z as a capital. Each must come
// out as one capital letter, which picks the setting and appears in the closing message.
TEST(RunEndToEnd, DriveLetterSelectsTheDirectoryOfItsSetting) {
  // The settings are read for each letter, the first and the last too.
  struct Case { const char* typed; char drive; } cases[] = {
      {"b:\n", 'B'}, {"a\n", 'A'}, {"Z\n", 'Z'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    std::string backup_dir = dir.make_subdir("backups");
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", "A cat\n");
    dir.write("VESKOR.BAK", "old");  // not on the drive chosen: left alone
    const std::string drive(1, c.drive);
    ProcessResult result =
        run_in(dir, std::string(c.typed) + "n\n",
               {{"DORVANT_DRIVE_" + drive, backup_dir}});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(backup_dir + "/VESKOR.BAK"), sample_dictionary());
    EXPECT_EQ(dir.read("VESKOR.BAK"), "old");
    EXPECT_NE(result.out.find("\nYour backup dictionary is: " + drive +
                              ":VESKOR.BAK"),
              std::string::npos);
  }
}

TEST(RunEndToEnd, ExistingBackupIsOverwrittenAndEndOfInputAtEraseKeepsTheList) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", "A cat\n");
  // This is far longer than the sample dictionary, so a backup written over it without cutting the
  // file short would leave a tail of x and fail the comparison.
  dir.write("VESKOR.BAK", std::string(100000, 'x'));
  // Input ends after the drive letter. At the erase question that counts as a refusal and the run
  // still succeeds, unlike at the drive question, where it ends with code 2.
  ProcessResult result = run_in(dir, "c\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.read("VESKOR.BAK"), sample_dictionary());
  EXPECT_TRUE(dir.exists("KALDER.ADD"));
  EXPECT_TRUE(ends_with(result.out,
                        kEraseQuestion + "\nNo answer given: KALDER.ADD kept."))
      << result.out;
}

TEST(RunEndToEnd, DictionaryOfExactTransferMultipleIsCopiedWhole) {
  // 14990 * 2 bytes in all: the read after the last full piece gives 0. The
  // request falls into the small first block; the others are only copied.
  std::string filler(14978, 'b');
  filler[0] = 0;
  std::string dictionary = make_dictionary(
      {{729, from_hex("00 61 6E 74")}, {2000, filler}, {3000, filler}});
  // The blocks hold 4 + 14978 + 14978 = 29960 bytes, so make_dictionary must add 20 more to reach
  // 29980. With any other total the copy would not end on a full piece and the case would go
  // untested.
  ASSERT_EQ(dictionary.size(), 14990u * 2);
  TempDir dir;
  dir.write("KALDER.DIC", dictionary);
  dir.write("KALDER.ADD", "A ant\n");
  ProcessResult result = run_in(dir, "c\nn\n");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(dir.read("VESKOR.BAK"), dictionary);
  EXPECT_EQ(dir.read("KALDER.DIC"), dictionary);
}

TEST(RunEndToEnd, HelpVersionDryRunAndUsageErrorsTouchNoFile) {
  const std::string hint = "\nTry 'dorvant --help'.\n";
  const std::string list_is_fixed =
      "; the list is always KALDER.ADD in the current directory" + hint;
  // Stray words are reported together in one message, and -- ends the options, so --keep after it
  // is a stray word. --version wins over the stray word before it.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out_start;  // "" for nothing
    std::string err;        // the whole of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: dorvant [--drive X]", ""},
      // Standard input is "c\ny\n"; the dry run asks nothing.
      {{"--dry-run"}, 0, "DORVANT\nReading the list", ""},
      {{"ignored", "--version"}, 0, "dorvant 1.0.0\n", ""},
      {{"--bogus"}, 64, "", "dorvant: unknown option '--bogus'" + hint},
      {{"--drive", "1", "--erase"}, 64, "",
       "dorvant: --drive wants a drive letter A to Z, not '1'" + hint},
      // A word that is no option would name a list the run does not read.
      {{"--dry-run", "mylist.txt"}, 64, "",
       "dorvant: unexpected argument 'mylist.txt'" + list_is_fixed},
      {{"foo", "--erase", "-", "bar"}, 64, "",
       "dorvant: unexpected arguments 'foo', '-', 'bar'" + list_is_fixed},
      {{"--", "--keep"}, 64, "",
       "dorvant: unexpected argument '--keep'" + list_is_fixed},
      // A line feed in a word stays on the problem's one line.
      {{"--x\ny\x1b]0;t\a"}, 64, "",
       "dorvant: unknown option '--x\\x0ay\\x1b]0;t\\x07'" + hint},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("KALDER.DIC", sample_dictionary());
    dir.write("KALDER.ADD", "A cat\n");
    // These answers would choose drive C and erase the list if an update started, so the unchanged
    // files checked below show that none did.
    ProcessResult result = run_in(dir, "c\ny\n", {}, c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(result.out.rfind(c.out_start, 0), 0u) << result.out;
    // An empty out_start passes the prefix test with any output; this line makes it mean that a
    // usage error prints nothing on standard output.
    EXPECT_EQ(result.out.empty(), c.out_start.empty());
    EXPECT_EQ(result.err, c.err);
    if (c.args[0] == "--dry-run" && c.code == 0) {
      EXPECT_TRUE(ends_with(result.out, "\n    Nothing has been changed."));
    } else if (c.code == 0) {
      EXPECT_EQ(result.out.back(), '\n');
    }
    EXPECT_EQ(dir.read("KALDER.DIC"), sample_dictionary());
    EXPECT_TRUE(dir.exists("KALDER.ADD"));
    EXPECT_FALSE(dir.exists("VESKOR.BAK"));
  }
}

// The options --drive and --erase answer both questions in advance, so the closed input is no
// obstacle and the transcript must contain neither question.
TEST(RunEndToEnd, ScriptRunsAnUpdateWithStandardInputClosed) {
  TempDir dir;
  std::string backup_dir = dir.make_subdir("backups");
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", "A bee\n");
  ProcessRequest request{dorvant_binary(), {"--drive", "b", "--erase"},
                         dir.path(), "", true,
                         {{"DORVANT_DRIVE_B", backup_dir}}};
  ProcessResult result = run_process(request);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.out,
            "DORVANT"
            "\nReading the list of words in KALDER.ADD ...."
            "\nAlphabetizing the list of words in KALDER.ADD ...."
            "\nTotal word count is: 1"
            "\n\nCreating VESKOR.BAK ....."
            "\n  Adding bee" +
                kSuccess + "\nYour backup dictionary is: B:VESKOR.BAK"
                           "\nKALDER.ADD erased.");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(backup_dir + "/VESKOR.BAK"), sample_dictionary());
  EXPECT_FALSE(dir.exists("KALDER.ADD"));
}

}  // namespace
}  // namespace dorvant::testing
