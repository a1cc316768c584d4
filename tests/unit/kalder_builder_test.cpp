#include "dictionary_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dirent.h>

#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "platform/posix_platform.h"
#include "support/fault_platform.h"
#include "support/op_role.h"
#include "support/memory_platform.h"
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

std::vector<uint8_t> small_image() {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(build_image({"ant", "box", "cat"}, 2048, image, &error)) << error;
  return image;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

// The number of the first operation of a kind in a log, counted from 1.
int first_of(const std::vector<testing::OpRecord>& log, testing::Op op) {
  return testing::operation_number(log, testing::role(op));
}

TEST(WriteDictionaryFile, AFailedStepNamesTheTargetAndLeavesItAsItWas) {
  using testing::Fault;
  using testing::Op;
  const std::vector<uint8_t> image = small_image();
  PosixPlatform posix{DriveMap{}};
  // A clean write, to find each step by its kind.
  testing::TempDir clean;
  testing::FaultPlatform probe(posix);
  std::string error;
  ASSERT_TRUE(write_dictionary_file(probe, clean.file("KALDER.DIC"), image,
                                    false, &error)) << error;

  struct Case { Op op; Fault fault; const char* reason; } cases[] = {
      {Op::kOpenWrite, Fault::kFail, "Input/output error"},
      {Op::kWrite, Fault::kDiskFull, "No space left on device"},
      {Op::kWrite, Fault::kShort, "No space left on device"},
      {Op::kFlush, Fault::kFail, "Input/output error"},
      {Op::kClose, Fault::kFail, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(testing::op_name(c.op)) + " " +
                 testing::fault_name(c.fault));
    testing::TempDir dir;
    dir.write("KALDER.DIC", "old");
    testing::FaultPlatform faulty(posix);
    const int step = first_of(probe.log(), c.op);
    ASSERT_GT(step, 0);
    faulty.fail_at(step, c.fault);
    const std::string target = dir.file("KALDER.DIC");
    EXPECT_FALSE(write_dictionary_file(faulty, target, image, true, &error));
    EXPECT_EQ(error, target + ": cannot be written: " + c.reason);
    EXPECT_EQ(dir.read("KALDER.DIC"), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"KALDER.DIC"})
        << "the temporary file is left";
  }
}

TEST(LoadDictionary, ReadsThroughThePlatformAndNamesTheReason) {
  const std::vector<uint8_t> image = small_image();
  testing::MemoryPlatform memory;
  memory.files()["KALDER.DIC"] = std::string(image.begin(), image.end());
  DictionaryFile file;
  std::string error;
  ASSERT_TRUE(load_dictionary(memory, "KALDER.DIC", file, &error)) << error;
  EXPECT_TRUE(file.header_read);
  EXPECT_EQ(file.bytes, image);
  EXPECT_TRUE(check_dictionary(file).empty());

  struct Case { testing::Op op; const char* error; } cases[] = {
      {testing::Op::kOpenRead, "KALDER.DIC: cannot be opened: Input/output error"},
      {testing::Op::kSize, "KALDER.DIC: cannot be read: Input/output error"},
      {testing::Op::kRead, "KALDER.DIC: cannot be read: Input/output error"},
  };
  testing::FaultPlatform probe(memory);
  ASSERT_TRUE(load_dictionary(probe, "KALDER.DIC", file, &error));
  for (const Case& c : cases) {
    testing::FaultPlatform faulty(memory);
    faulty.fail_at(first_of(probe.log(), c.op), testing::Fault::kFail);
    DictionaryFile failed;
    EXPECT_FALSE(load_dictionary(faulty, "KALDER.DIC", failed, &error));
    EXPECT_EQ(error, c.error);
  }
  // A read that delivers part of what was asked is taken up again.
  testing::FaultPlatform short_read(memory);
  short_read.fail_at(first_of(probe.log(), testing::Op::kRead),
                     testing::Fault::kShort);
  DictionaryFile whole;
  EXPECT_TRUE(load_dictionary(short_read, "KALDER.DIC", whole, &error));
  EXPECT_EQ(whole.bytes, image);
}

}  // namespace
}  // namespace dorvant::kalder
