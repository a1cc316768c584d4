#include "dictionary/block_index.h"

#include <gtest/gtest.h>

namespace dorvant {
namespace {

TEST(WordKey, FirstThreeLettersInBase27) {
  struct Case { const char* word; uint16_t key; } cases[] = {
      {"", 0}, {"a", 729}, {"be", 1593}, {"cat", 2234}, {"zzz", 19682},
      {"zzzz", 19682}};
  for (const Case& c : cases) EXPECT_EQ(word_key(c.word), c.key) << c.word;
}

}  // namespace
}  // namespace dorvant
