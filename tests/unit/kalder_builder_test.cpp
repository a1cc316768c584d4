#include "dictionary_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "support/temp_dir.h"
#include "word_list.h"

namespace dorvant::kalder {
namespace {

std::vector<std::string> sample_words() {
  std::string text = testing::read_file(testing::wamerican_word_list());
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = stored_form(text.substr(start, end - start));
    if (!word.empty()) words.push_back(word);
    start = end + 1;
  }
  sort_unique(words);
  return words;
}

DictionaryFile load_image(const std::vector<uint8_t>& image) {
  testing::TempDir dir;
  dir.write("KALDER.DIC", std::string(image.begin(), image.end()));
  DictionaryFile file;
  std::string error;
  EXPECT_TRUE(load_dictionary(dir.file("KALDER.DIC"), file, &error)) << error;
  return file;
}

TEST(BuildImage, BlocksStartWithPlainWordsAtKeyChanges) {
  const std::vector<std::string> words = sample_words();
  ASSERT_FALSE(words.empty());
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(build_image(words, 1500, image, &error)) << error;
  const DictionaryFile file = load_image(image);
  ASSERT_TRUE(file.header_read);
  EXPECT_TRUE(check_dictionary(file).empty());
  EXPECT_EQ(file.index.block_keys[0], 729);

  std::string last_of_block;
  for (int b = 0; b < file.index.block_count; ++b) {
    const int32_t begin = block_begin(file, b);
    const int32_t end = block_end(file, b);
    ASSERT_LT(begin, end) << b;
    // 00, then literal letters up to the next entry's count.
    EXPECT_EQ(file.bytes[begin], 0) << b;
    for (int32_t p = begin + 1; p < end && file.bytes[p] >= 39; ++p) {
      EXPECT_LT(file.bytes[p], 0x80) << "block " << b << " byte " << p;
    }
    WordBuffers buffers;
    std::string first;
    walk_block(file, b, buffers, [&](const char* word, int32_t) {
      if (first.empty()) first = word;
      return true;
    });
    if (b > 0) {
      EXPECT_NE(word_key(first.c_str()), word_key(last_of_block.c_str()))
          << "block " << b << " splits the words of one key";
    }
    last_of_block = buffers.current_word;
  }
}

TEST(BuildImage, NoBlockBeginsOnASegmentBoundary) {
  // A block at a multiple of 65536 would have the stored offset 0 that
  // marks the end of the block table. With the wamerican list, plain cuts
  // at these fill sizes land a block exactly on the first boundary.
  const std::vector<std::string> words = sample_words();
  for (int32_t block_bytes : {1425, 2590, 2592}) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(build_image(words, block_bytes, image, &error)) << error;
    const DictionaryFile file = load_image(image);
    EXPECT_TRUE(check_dictionary(file).empty()) << block_bytes;
    for (int b = 1; b < file.index.block_count; ++b) {
      EXPECT_NE(file.starts[b] % 65536, 0) << block_bytes << " block " << b;
    }
  }
}

TEST(BuildImage, EmptyListGivesOneEmptyBlock) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(build_image({}, 2048, image, &error)) << error;
  const DictionaryFile file = load_image(image);
  EXPECT_EQ(file.index.block_count, 1);
  EXPECT_EQ(file.index.block_keys[0], 729);
  EXPECT_TRUE(check_dictionary(file).empty());
}

}  // namespace
}  // namespace dorvant::kalder
