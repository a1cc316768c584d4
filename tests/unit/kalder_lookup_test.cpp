// kalder's lookups: a few questions walk the block of each word, many go
// through the whole dictionary decoded once; on sound and damaged
// dictionaries alike both ways must answer each word the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary_file.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "word_lookup.h"

namespace dorvant::kalder {
namespace {

DictionaryFile load(const std::string& image) {
  testing::MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = image;
  DictionaryFile file;
  std::string error;
  EXPECT_TRUE(load_dictionary(memory, "KALDER.DIC", file, &error)) << error;
  return file;
}

TEST(WordLookup, FewAndManyQuestionsGiveTheSameAnswers) {
  using testing::from_hex;
  // Block 0 (key 729): 1st, Abc (stored by another program), a, able, cow
  // (whose key selects block 1), then an entry that cannot be decoded and
  // "about" behind it. Block 1 (key 2234): cats before cat (out of order),
  // and a first entry of block 2 that takes letters from the block before.
  const std::string image = testing::make_dictionary({
      {729, from_hex("00 31 73 74 00 41 62 63 00 61 01 62 CA 00 63 6F 77 "
                     "05 62 02 6F 75 74")},
      {2234, from_hex("00 63 61 74 73 00 63 61 74")},
      {4000, from_hex("02 61 67")},
  });
  const DictionaryFile file = load(image);
  ASSERT_TRUE(file.header_read);

  struct Case { const char* word; bool held; } cases[] = {
      {"a", true},       {"A", true},      {"able", true},   {"ABLE", true},
      {"Abc", true},     {"abc", false},   {"1st", true},    {"1ST", false},
      {"cow", false},    {"about", false}, {"cats", true},   {"cat", true},
      {"Cat", true},     {"dag", false},   {"naïve", false}, {"", false},
      {"zebra", false},  {"ab", false},
  };
  WordLookup decoded(file);
  decoded.expect(WordLookup::kManyWords);
  for (const Case& c : cases) {
    // A word looked for as given makes the lookup decode everything: a
    // fresh one for each word keeps the walk for the stored forms.
    WordLookup walking(file);
    EXPECT_EQ(walking.holds(c.word), c.held) << "walking: " << c.word;
    EXPECT_EQ(decoded.holds(c.word), c.held) << "decoded: " << c.word;
  }
}

TEST(WordLookup, FewWordsReadOnlyTheHeaderAndTheirBlocks) {
  using testing::from_hex;
  // Three blocks of keys 729 ("a"), 2234 ("cat") and 4000; the header is
  // 6 + 4 * 3 + 2 bytes.
  const std::string image = testing::make_dictionary({
      {729, from_hex("00 61 01 62 CA 00 61 78 65")},
      {2234, from_hex("00 63 61 74 03 73")},
      {4000, from_hex("00 65 61 72")},
  });
  const DictionaryFile whole = load(image);
  ASSERT_TRUE(whole.header_read);
  struct Case {
    std::vector<std::string> words;
    bool in_part;                 // answered from their blocks alone
    std::vector<int> blocks;      // the blocks a load in part reads
  } cases[] = {
      {{"cats"}, true, {1}},
      {{"cat", "cow"}, true, {1}},
      {{"able", "cats", "zebra", "ear"}, true, {0, 1, 2}},
      {{"axe", "a"}, true, {0}},
      {{"cats", "naïve"}, true, {1}},  // naïve has no stored form
      // Asked for with a typographic apostrophe, and as cat's.
      {{"cat\u2019s"}, true, {1}},
      {{""}, true, {}},
      // Words that may be stored as given, when their block lacks them:
      // the whole file.
      {{"CAT"}, false, {}},
      {{"cats", "1st"}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> keys;
    ASSERT_EQ(WordLookup::blocks_needed(c.words, keys), c.in_part)
        << c.words[0];
    if (!c.in_part) continue;
    testing::MemoryPlatform memory;
    memory.files()["KALDER.DIC"] = image;
    testing::FaultPlatform watched(memory);
    DictionaryFile part;
    std::string error;
    ASSERT_TRUE(load_dictionary(watched, "KALDER.DIC", part, &error, &keys))
        << error;
    EXPECT_FALSE(part.whole);
    ASSERT_TRUE(part.header_read);
    EXPECT_EQ(part.bytes.size(), image.size());
    // Every byte read lies in the header or in one of the blocks asked
    // for, and each of those blocks is read whole.
    std::vector<bool> read(image.size(), false);
    for (const testing::OpRecord& op : watched.log()) {
      if (op.op != testing::Op::kRead) continue;
      ASSERT_GE(op.position, 0);
      for (long i = 0; i < op.result; ++i) read[op.position + i] = true;
    }
    for (int b = 0; b < whole.index.block_count; ++b) {
      const bool wanted = std::find(c.blocks.begin(), c.blocks.end(), b) !=
                          c.blocks.end();
      for (int32_t i = block_begin(whole, b); i < block_end(whole, b); ++i) {
        EXPECT_EQ(read[i], wanted) << c.words[0] << ": block " << b;
        if (wanted) {
          EXPECT_EQ(part.bytes[i], whole.bytes[i]);
        }
      }
    }
    WordLookup from_part(part);
    WordLookup from_whole(whole);
    for (const std::string& word : c.words) {
      EXPECT_EQ(from_part.holds(word), from_whole.holds(word)) << word;
    }
  }
  EXPECT_TRUE(WordLookup(whole).holds("cats"));
  EXPECT_TRUE(WordLookup(whole).holds("axe"));

  // Blocks that the file's size does not hold are not read: the layout
  // check names the fault.
  testing::MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = image.substr(0, image.size() - 5);
  testing::FaultPlatform watched(memory);
  std::vector<uint16_t> keys;
  ASSERT_TRUE(WordLookup::blocks_needed({"ear"}, keys));
  DictionaryFile cut;
  std::string error;
  ASSERT_TRUE(load_dictionary(watched, "KALDER.DIC", cut, &error, &keys));
  for (const testing::OpRecord& op : watched.log()) {
    if (op.op == testing::Op::kRead) {
      EXPECT_LT(op.position, 20);
    }
  }
}

}  // namespace
}  // namespace dorvant::kalder
