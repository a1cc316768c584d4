// kalder's lookups: a few questions walk the block of each word, many go
// through the whole dictionary decoded once; on sound and damaged
// dictionaries alike both ways must answer each word the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_file.h"
#include "support/dictionary_image.h"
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

}  // namespace
}  // namespace dorvant::kalder
