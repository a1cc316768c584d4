// The merge pass through whole runs: which bytes a block load takes (the
// last block whole, a block whose successor begins at 65536), records with
// no block, the reads and writes that fail, and a damaged block, none of
// which leaves the dictionary changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dictionary_image.h"
#include "support/op_role.h"
#include "support/run_texts.h"
#include "support/temp_dir.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

TEST(MergePass, LastBlockIsLoadedToTheEndOfTheFile) {
  // Block 0 is loaded first; the last block is longer than it.
  TempDir dir;
  UpdateResult result = update(
      dir,
      make_dictionary({{729, from_hex("00 61 6E 74")},
                       {2234, block_of({"cat", "cats", "dog", "eel"})}}),
      "A apple\nA emu\nA cow\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n  Adding apple\n  Adding cow\n  Adding emu");
  EXPECT_EQ(first_difference(
                result.dictionary,
                make_dictionary({{729, block_of({"ant", "apple"})},
                                 {2234, block_of({"cat", "cats", "cow", "dog",
                                                  "eel", "emu"})}})),
            "");
}

TEST(MergePass, BlockBeforeOneThatBeginsAtSixtyFourKibIsNotTakenForTheLast) {
  // Seven blocks, two wrap entries: a header of 38 bytes, then blocks 0 to
  // 4 of 65498 bytes in all, so block 5 begins at 65536, stored offset 0.
  std::vector<KeyedBlock> before;
  std::vector<std::vector<std::string>> words(7);
  for (int b = 0; b < 7; ++b) {
    const int length = b < 4 ? 13100 : b == 4 ? 13098 : 500;
    before.push_back({word_key(prefix_of(b).c_str()),
                      filled_block(prefix_of(b), length, &words[b])});
  }
  std::vector<KeyedBlock> after = before;
  for (int b : {4, 5, 6}) {
    after[b].bytes += coded(words[b].back(), prefix_of(b) + "zz");
  }
  const std::string list = "A " + prefix_of(6) + "zz\nA " + prefix_of(5) +
                           "zz\nA " + prefix_of(4) + "zz\n";
  TempDir dir;
  const std::string start = make_dictionary(before);
  ASSERT_EQ(static_cast<uint8_t>(start[6 + 14 + 10]), 0);  // stored offset 5
  ASSERT_EQ(static_cast<uint8_t>(start[6 + 14 + 11]), 0);
  UpdateResult result = update(dir, start, list);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n  Adding " + prefix_of(4) + "zz\n  Adding " + prefix_of(5) +
                "zz\n  Adding " + prefix_of(6) + "zz");
  EXPECT_EQ(first_difference(result.dictionary, make_dictionary(after)), "");
}

TEST(MergePass, RecordBelowTheFirstBlockKeyIsReportedAndSkipped) {
  TempDir dir;
  UpdateResult result =
      update(dir,
             make_dictionary({{2234, from_hex("00 63 61 74")},
                              {2916, from_hex("00 64 6F 67")}}),
             "A apple\nD bee\nA cow\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n *** apple *** comes before the first block of the dictionary. "
            "Record skipped."
            "\n *** bee *** comes before the first block of the dictionary. "
            "Record skipped."
            "\n  Adding cow");
  EXPECT_EQ(first_difference(
                result.dictionary,
                make_dictionary({{2234, block_of({"cat", "cow"})},
                                 {2916, from_hex("00 64 6F 67")}})),
            "");
}

// The dictionary's read into memory fails or comes up short: the run
// reads on, or reads the backup instead, and ends as it would have.
// Writes of the new dictionary fail once it has been emptied: the run
// puts the old one back, byte for byte what it was.
TEST(MergePass, FailedReadsAndWritesLeaveTheDictionaryAsItWas) {
  // A cow falls into block 1: the pass takes block 0 as it is, then loads
  // block 1.
  const std::string dictionary =
      make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                       {2234, from_hex("00 63 61 74")},
                       {5000, from_hex("00 67 6F")}});
  // The last read of KALDER.DIC: the one into memory, after the backup's
  // copy.
  const OpRole read_into_memory = role(Op::kRead, "KALDER.DIC").last();
  const OpRole new_write = role(Op::kWrite, "KALDER.DIC").at(0);
  struct Case {
    const char* name;
    OpRole target;
    Fault fault;
    std::string tail;  // how the output ends
  } cases[] = {
      {"short read into memory", read_into_memory, Fault::kShort, kSuccess},
      {"failed read into memory", read_into_memory, Fault::kFail, kSuccess},
      {"disk full while the new dictionary is written", new_write,
       Fault::kDiskFull, kProblemPutBack},
      {"short write of the new dictionary", new_write, Fault::kShort,
       kProblemPutBack},
  };
  TempDir clean_dir;
  UpdateResult clean = update(clean_dir, dictionary, "A cow\n");
  ASSERT_EQ(clean.code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int at = operation_number(clean.log, c.target);
    ASSERT_GT(at, 0) << c.target.describe();
    TempDir dir;
    UpdateResult result = update(dir, dictionary, "A cow\n", at, c.fault);
    if (c.tail == kSuccess) {
      EXPECT_EQ(result.code, 0);
      EXPECT_EQ(result.output, clean.output);
      EXPECT_EQ(result.dictionary, clean.dictionary);
      continue;
    }
    EXPECT_EQ(result.code, 9);
    EXPECT_TRUE(ends_with(result.output, c.tail)) << result.output;
    EXPECT_EQ(result.dictionary, dictionary);
    EXPECT_EQ(dir.read("VESKOR.BAK"), dictionary);
  }
}

TEST(MergePass, MalformedEntryInALoadedBlockEndsTheRun) {
  // 0xE5 is no code; the block's other entries decode.
  struct Case { const char* bytes; const char* list; } cases[] = {
      {"00 63 61 74 E5", "A cow\n"},
      {"00 63 61 74 05 6F", "D cow\n"},  // count beyond the word before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string dictionary =
        make_dictionary({{729, from_hex("00 61 6E 74")},
                         {2234, from_hex(c.bytes)},
                         {5000, from_hex("00 67 6F")}});
    TempDir dir;
    UpdateResult result = update(dir, dictionary, c.list);
    EXPECT_EQ(result.code, 9);
    EXPECT_TRUE(ends_with(result.output, kProblemUnchanged)) << result.output;
    // Found before anything was written: the dictionary as it was.
    EXPECT_EQ(result.dictionary, dictionary);
  }
}

}  // namespace
}  // namespace dorvant::testing
