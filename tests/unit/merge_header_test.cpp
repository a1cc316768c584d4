// The final header when the blocks reach further segments: the blocks
// moved behind a header that grew, and additions refused that would carry
// a block start past the 20 segments the header can record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dictionary_image.h"
#include "support/temp_dir.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

struct Layout {
  std::vector<KeyedBlock> blocks;
  std::vector<std::string> words;  // every word, in order
};

// Blocks of the given lengths, block i holding words that begin with
// prefix_of(i).
Layout layout_of(const std::vector<int>& lengths) {
  Layout layout;
  for (size_t b = 0; b < lengths.size(); ++b) {
    std::vector<std::string> words;
    const std::string prefix = prefix_of(static_cast<int>(b));
    layout.blocks.push_back(
        {word_key(prefix.c_str()), filled_block(prefix, lengths[b], &words)});
    layout.words.insert(layout.words.end(), words.begin(), words.end());
  }
  return layout;
}

TEST(MergeHeader, HeaderThatGrowsMovesTheBlocksBehindIt) {
  // Appending prefix + "zzzzz" to block 0 costs 6 bytes (03 and five z).
  struct Case {
    const char* name;
    std::vector<int> lengths;
    int16_t wraps_after;
    std::vector<int32_t> starts_after;  // of the blocks that wrap
    std::vector<int> wrapping_blocks;
  } cases[] = {
      // Header 32; block 5 begins at 65530 and moves to 65536 + 2.
      {"one segment more",
       {13100, 13100, 13100, 13100, 13098, 300},
       2,
       {65538},
       {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout = layout_of(c.lengths);
    const std::string added = prefix_of(0) + "zzzzz";
    TempDir dir;
    const std::string start = make_dictionary(layout.blocks);
    UpdateResult result = update(dir, start, "A " + added + "\n");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.dictionary.size(),
              start.size() + 6 + 2 * (c.wraps_after - 1));
    DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
    EXPECT_EQ(view.problems, std::vector<std::string>{});
    EXPECT_EQ(view.wrap_count, c.wraps_after);
    EXPECT_EQ(view.starts[0], 6 + 4 * view.block_count + 2 * c.wraps_after);
    for (size_t i = 0; i < c.wrapping_blocks.size(); ++i) {
      EXPECT_EQ(view.starts[c.wrapping_blocks[i]], c.starts_after[i]);
    }
    std::vector<std::string> expected = layout.words;
    const size_t block0_words =
        static_cast<size_t>(std::count_if(expected.begin(), expected.end(),
                                          [](const std::string& w) {
                                            return w.compare(0, 3, prefix_of(0)) == 0;
                                          }));
    expected.insert(expected.begin() + static_cast<long>(block0_words), added);
    EXPECT_EQ(view.words, expected);
  }
}

TEST(MergeHeader, HeaderThatShrinksLeavesAGapAndAValidDictionary) {
  Layout layout = layout_of({13100, 13100, 13100, 13100, 13098, 300});
  // Block 5 begins at 65530 + 6: deleting a word of block 0 brings it back.
  const std::string added = prefix_of(0) + "zzzzz";
  TempDir dir;
  UpdateResult grown =
      update(dir, make_dictionary(layout.blocks), "A " + added + "\n");
  ASSERT_EQ(grown.code, 0);
  dir.write("KALDER.ADD", "D " + added + "\n");
  UpdateResult shrunk = run_in_process(dir);
  EXPECT_EQ(shrunk.code, 0);
  DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  EXPECT_EQ(view.wrap_count, 1);
  EXPECT_EQ(view.starts[0], 6 + 4 * 6 + 2 * 2);  // the old header's room
  EXPECT_EQ(view.words, layout.words);
}

TEST(MergeHeader, AdditionsThatWouldCarryABlockPastTwentySegmentsAreRefused) {
  // 89 blocks, 20 wrap entries: a header of 402 bytes, and the last block
  // begins at 402 + 87 * 14890 + 14878 = 1310710.
  std::vector<int> lengths(89, 14890);
  lengths[87] = 14878;
  lengths[88] = 200;
  Layout layout = layout_of(lengths);
  const std::string first = prefix_of(0) + "zzzzz";   // +6: to 1310716
  const std::string second = prefix_of(1) + "zzzzz";  // +6: past the reach
  const std::string last = prefix_of(88) + "zzzzz";   // moves no block start
  TempDir dir;
  UpdateResult result =
      update(dir, make_dictionary(layout.blocks),
             "A " + first + "\nA " + second + "\nA " + last + "\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n  Adding " + first + "\n *** " + second +
                " *** Dictionary full. Word not added.\n  Adding " + last);
  DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  EXPECT_EQ(view.wrap_count, 20);
  EXPECT_EQ(view.starts[88], 1310716);
  std::vector<std::string> expected = layout.words;
  expected.insert(expected.end(), {first, last});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(view.words, expected);
}

// 89 blocks, 20 wrap entries: a header of 402 bytes, and the last block
// begins at 402 + 87 * 14890 + 14887 = 1310719, a byte short of the reach.
// Block 0 ends with tail.
Layout layout_at_the_reach(const std::string& tail = "") {
  std::vector<int> lengths(89, 14890);
  lengths[87] = 14887;
  lengths[88] = 200;
  lengths[0] -= static_cast<int>(tail.size());
  Layout layout = layout_of(lengths);
  layout.blocks[0].bytes += tail;
  return layout;
}

TEST(MergeHeader, DeletionThatWouldCarryABlockPastTwentySegmentsIsRefused) {
  // baabtency coded after baab is longer than after baabt and baabt
  // together: deleting baabt would grow block 0.
  std::vector<std::string> words;
  filled_block(prefix_of(0), 14890, &words);
  const std::string tail = coded(words.back(), "baab") +
                           coded("baab", "baabt") +
                           coded("baabt", "baabtency");
  ASSERT_GT(coded("baab", "baabtency").size(),
            coded("baab", "baabt").size() + coded("baabt", "baabtency").size());
  Layout layout = layout_at_the_reach(tail);
  const std::string start = make_dictionary(layout.blocks);
  TempDir dir;
  UpdateResult result = update(dir, start, "D baabt\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n *** baabt *** Dictionary full. Word not deleted.");
  EXPECT_EQ(first_difference(result.dictionary, start), "");
}

TEST(MergeHeader, RefusalJudgedOnTheGrowthSoFarLeavesASoundDictionary) {
  // The addition to block 0 comes first and is refused, although the
  // deletion in block 1 later in the pass frees more than it needs.
  Layout layout = layout_at_the_reach();
  const std::string added = prefix_of(0) + "zzzzz";  // +6
  std::vector<std::string> block1;
  filled_block(prefix_of(1), 14890, &block1);
  const std::string deleted = block1[1];
  TempDir dir;
  UpdateResult result = update(dir, make_dictionary(layout.blocks),
                               "A " + added + "\nD " + deleted + "\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n *** " + added + " *** Dictionary full. Word not added."
            "\nDeleting " + deleted);
  DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  EXPECT_LE(view.wrap_count, 20);
  EXPECT_LT(view.starts[88], 20 * 65536);
  std::vector<std::string> expected = layout.words;
  expected.erase(std::find(expected.begin(), expected.end(), deleted));
  EXPECT_EQ(view.words, expected);
}

}  // namespace
}  // namespace dorvant::testing
