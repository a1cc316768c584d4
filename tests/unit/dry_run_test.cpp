// The dry run against a real run on the same files: the same line for each
// request, in the same order; no file written, created or removed; the
// exit codes of a real run up to the backup.
#include "run/dry_run.h"

#include <gtest/gtest.h>

#include <string>

#include "dictionary/entry_coding.h"
#include "platform/posix_platform.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// A block of words "dab" and four letters, coded one after the other, just
// long enough that no word of more than a few letters fits after them.
std::string full_block() {
  std::string block = std::string(1, '\0') + "dabaaaa";
  std::string previous = "dabaaaa";
  for (int n = 1; block.size() <= 14990; ++n) {
    std::string word = "dab";
    for (int k = n, i = 0; i < 4; ++i, k /= 26) {
      word.insert(3, 1, static_cast<char>('a' + k % 26));
    }
    uint8_t coded[kEncodedEntrySize];
    const uint16_t length = encode_entry(previous.c_str(), word.c_str(), coded);
    block.append(reinterpret_cast<const char*>(coded), length);
    previous = word;
  }
  return block;
}

// Blocks b, c and dab; a word with a's key lies before the first.
std::string sample_dictionary() {
  return make_dictionary({{1458, from_hex("00 62 61 74 01 6F 78")},
                          {2187, from_hex("00 63 61 74")},
                          {2945, full_block()}});
}

// One of each disposition: before the first block, already present,
// added, deleted, not in the dictionary, refused for a full block.
const char kList[] =
    "A ant\nA bat\nA bee\nD box\nD cow\nA cot\nA dabzqxzqxzqxzqx\n";

struct Outcome {
  int code;
  std::string output;
  std::string errors;
  int reads;
  std::vector<OpRecord> log;
  std::string dictionary;
  bool backup_made;
  bool list_kept;
};

Outcome run_in(const TempDir& dir, const RunOptions& options,
               const std::string& typed) {
  PosixPlatform posix(DriveMap{}, dir.path());
  FaultPlatform platform(posix);
  ScriptConsole console(typed);
  Outcome outcome;
  outcome.code = run_update(platform, console, options);
  outcome.output = console.output();
  outcome.errors = console.errors();
  outcome.reads = console.reads();
  outcome.log = platform.log();
  outcome.dictionary = dir.read("KALDER.DIC");
  outcome.backup_made = dir.exists("VESKOR.BAK");
  outcome.list_kept = dir.exists("KALDER.ADD");
  return outcome;
}

RunOptions dry() {
  RunOptions options;
  options.dry_run = true;
  return options;
}

const std::string kDryHeading = "\n\nDry run: what the update would do.";

TEST(DryRun, TellsEachRequestAsTheUpdateThenDoesIt) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  dir.write("KALDER.ADD", kList);
  Outcome dry_outcome = run_in(dir, dry(), "");
  EXPECT_EQ(dry_outcome.code, 0);
  EXPECT_EQ(dry_outcome.reads, 0);
  EXPECT_EQ(dry_outcome.errors, "");
  EXPECT_EQ(dry_outcome.dictionary, sample_dictionary());
  EXPECT_FALSE(dry_outcome.backup_made);

  Outcome real = run_in(dir, RunOptions{}, "c\nn\n");
  ASSERT_EQ(real.code, 0) << real.output;
  const std::string real_lines =
      merge_messages(real.output);
  const std::string dry_lines =
      dry_run_messages(dry_outcome.output);
  EXPECT_EQ(dry_lines, real_lines);
  // The list holds one request of every kind the dry run counts.
  EXPECT_EQ(real_lines,
            "\n *** ant *** comes before the first block of the dictionary. "
            "Record skipped."
            "\n *** bat *** Word already in dictionary"
            "\n  Adding bee"
            "\nDeleting box"
            "\n  Adding cot"
            "\n *** cow *** not in dictionary. Cannot delete."
            "\n *** dabzqxzqxzqxzqx *** Block full. Word not added.");
  // Of these, only the record before the first block and the refused one
  // are left undone, and the run says so before it offers to erase.
  EXPECT_TRUE(ends_with(real.output,
                        "\n*** 2 requests in KALDER.ADD were not applied." +
                            kEraseQuestion))
      << real.output;
  // The same start as the real run, up to where it would ask for the drive.
  EXPECT_EQ(dry_outcome.output.substr(0, dry_outcome.output.find(kDryHeading)),
            real.output.substr(0, real.output.find(kDriveQuestion)));
  EXPECT_TRUE(ends_with(dry_outcome.output,
                        "\n\nDry run: 2 added, 1 deleted, 1 already present, "
                        "1 not in the dictionary,"
                        "\n    1 refused for a full block or dictionary, 1 "
                        "before the first block."
                        "\n    Nothing has been changed."))
      << dry_outcome.output;
}

TEST(DryRun, OpensNothingForWritingAndLeavesEveryFileAsItWas) {
  TempDir dir;
  dir.write("KALDER.DIC", sample_dictionary());
  // Block b is passed over untouched: the pass copies it into nothing and
  // must still find block c where it begins.
  const std::string list = "D cat\nA cot\n";
  dir.write("KALDER.ADD", list);
  RunOptions options = dry();
  options.drive = 'C';
  options.erase = 'Y';  // no update, so nothing to erase after
  Outcome outcome = run_in(dir, options, "");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(dry_run_messages(outcome.output),
            "\nDeleting cat\n  Adding cot");
  for (const OpRecord& record : outcome.log) {
    // Reading and examining only, and the lock of the dictionary, which
    // changes no file.
    EXPECT_TRUE(record.op == Op::kAllocate || record.op == Op::kOpenRead ||
                record.op == Op::kRead || record.op == Op::kSeek ||
                record.op == Op::kSize || record.op == Op::kClose ||
                record.op == Op::kIdentify ||
                ((record.op == Op::kLock || record.op == Op::kLockWindow) &&
                 record.name == "KALDER.DIC"))
        << op_name(record.op) << " " << record.name;
  }
  EXPECT_EQ(outcome.dictionary, sample_dictionary());
  EXPECT_EQ(dir.read("KALDER.ADD"), list);
  EXPECT_FALSE(outcome.backup_made);
}

// Up to the backup the dry run ends as the update would; a damaged block,
// which the update would meet after emptying KALDER.DIC, ends it with the
// update's code 9 and the block named, with nothing changed.
TEST(DryRun, EndsWithTheCodesOfTheUpdate) {
  std::string damaged_header = sample_dictionary();
  damaged_header[0] = 0;  // block count 0
  damaged_header[1] = 0;
  const std::string damaged_block = from_hex("00 63 61 74 01 6F E5");
  const std::string damaged = make_dictionary(
      {{1458, from_hex("00 62 61 74 01 6F 78")}, {2187, damaged_block}});
  struct Case {
    const char* what;
    std::string dictionary;  // "" for none
    std::string list;
    int code;
    std::string tail;
  } cases[] = {
      {"no dictionary", "", kList, 1, kAdvice},
      {"unsound header", damaged_header, kList, 1,
       "\n    Nothing has been changed."},
      {"empty list", sample_dictionary(), "", 7,
       "\n\n *** Empty KALDER.ADD file. ***"},
      {"no valid line", sample_dictionary(), "x y\n", 8,
       "\n\n*** No records to process."},
      {"damaged block", damaged, "A cow\n", 9,
       kDryHeading +
           "\n\n*** The dry run stopped here: an update would fail at this "
           "point.\n    Nothing has been changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.dictionary.empty()) dir.write("KALDER.DIC", c.dictionary);
    dir.write("KALDER.ADD", c.list);
    Outcome outcome = run_in(dir, dry(), "");
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(ends_with(outcome.output, c.tail)) << outcome.output;
    EXPECT_EQ(outcome.dictionary, c.dictionary);
    EXPECT_FALSE(outcome.backup_made);
    EXPECT_EQ(outcome.reads, 0);
    if (c.code == 9) {
      EXPECT_EQ(outcome.errors,
                "dorvant: block 1 of the dictionary, which begins at byte " +
                    std::to_string(c.dictionary.find(damaged_block)) + " of '" +
                    dir.file("KALDER.DIC") + "', is damaged (kalder -d '" +
                    dir.file("KALDER.DIC") + "' check names the fault)\n");
    }
  }
}

}  // namespace
}  // namespace dorvant::testing
