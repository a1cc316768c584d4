// The merge pass through whole runs: which bytes a block load takes (the
// last block whole, a block whose successor begins at 65536), records with
// no block, and the reads and writes that fail.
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
  std::vector<BlockSpec> before;
  std::vector<std::vector<std::string>> words(7);
  for (int b = 0; b < 7; ++b) {
    const int length = b < 4 ? 13100 : b == 4 ? 13098 : 500;
    before.push_back({word_key(prefix_of(b).c_str()),
                      filled_block(prefix_of(b), length, &words[b])});
  }
  std::vector<BlockSpec> after = before;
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

TEST(MergePass, FailedReadsCopiesAndWritesEndTheRunWithNothingUnreadWritten) {
  // A cow falls into block 1: the pass copies block 0, loads block 1 and
  // writes it.
  const std::string dictionary =
      make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                       {2234, from_hex("00 63 61 74")},
                       {5000, from_hex("00 67 6F")}});
  const size_t header = 6 + 4 * 3 + 2;
  const OpRole copy = role(Op::kCopy, "KALDER.DIC");
  const OpRole block_read = role(Op::kRead, "C:VESKOR.BAK").read().at(header + 8);
  const OpRole block_write = role(Op::kWrite, "KALDER.DIC").written().at(header + 8);
  struct Case {
    const char* name;
    OpRole target;
    Fault fault;
    size_t written;  // bytes that KALDER.DIC holds afterwards
  } cases[] = {
      {"short copy of untouched bytes", copy, Fault::kShort, header + 4},
      {"failed copy of untouched bytes", copy, Fault::kFail, header},
      {"disk full while untouched bytes are copied", copy, Fault::kDiskFull,
       header},
      {"short read of a block", block_read, Fault::kShort, header + 8},
      {"failed read of a block", block_read, Fault::kFail, header + 8},
      {"disk full while a block is written", block_write, Fault::kDiskFull,
       header + 8},
      {"short write of a block", block_write, Fault::kShort, header + 8 + 3},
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
    EXPECT_EQ(result.code, 9);
    const std::string& out = result.output;
    EXPECT_EQ(out.substr(out.size() - std::string(kProblem).size()),
              kProblem);
    EXPECT_EQ(result.dictionary.size(), c.written);
    EXPECT_EQ(result.dictionary.substr(header),
              dictionary.substr(header, c.written - header));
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
    EXPECT_NE(result.output.find(kProblem), std::string::npos);
    // Block 0 was copied; nothing of block 1 was written.
    EXPECT_EQ(result.dictionary.size(), 6u + 12 + 2 + 4);
  }
}

}  // namespace
}  // namespace dorvant::testing
