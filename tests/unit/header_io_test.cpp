// Reading, writing and checking the dictionary header.
#include "dictionary/header_io.h"

#include <gtest/gtest.h>

#include <string>

#include "dictionary/block_index.h"
#include "dictionary/coding.h"
#include "dictionary/limits.h"
#include "platform/posix_platform.h"
#include "support/dictionary_image.h"
#include "support/temp_dir.h"

namespace dorvant {
namespace {

using testing::KeyedBlock;
using testing::from_hex;
using testing::make_dictionary;
using testing::TempDir;

void put_word(std::string& bytes, size_t at, uint16_t value) {
  put_fixed16(reinterpret_cast<uint8_t*>(bytes.data() + at), value);
}

// Checks the bytes as a dictionary file; "" when sound, else the problem.
std::string problem_of(const std::string& bytes) {
  TempDir dir;
  dir.write("KALDER.DIC", bytes);
  PosixPlatform platform(DriveMap{}, dir.path());
  File source;
  EXPECT_TRUE(platform.open_read("KALDER.DIC", ReadMode::kBinary, &source).ok());
  LayoutProblem problem;
  bool sound = check_dictionary_header(source, &problem);
  // The check leaves the source where it stood, at its first byte.
  int32_t at = -1;
  EXPECT_TRUE(source.seek(0, SeekFrom::kCurrent, &at).ok());
  EXPECT_EQ(at, 0);
  // Read into an index that holds another header's counts and tables, the
  // check finds the same.
  BlockIndex stale;
  stale.block_count = kMaxBlocks;
  stale.wrap_count = kMaxWraps;
  stale.carried_word = 0xFFFF;
  for (uint16_t& key : stale.block_keys) key = 0xFFFF;
  for (uint16_t& offset : stale.stored_offsets) offset = 0xFFFF;
  for (int16_t& wrap : stale.wrap_table) wrap = -1;
  LayoutProblem again;
  EXPECT_EQ(check_dictionary_header(source, &again, stale), sound);
  EXPECT_STREQ(again.text, problem.text);
  EXPECT_EQ(again.block, problem.block);
  EXPECT_EQ(again.position, problem.position);
  return sound ? "" : problem.text;
}

std::string three_blocks() {
  return make_dictionary({{729, from_hex("00 61 6E 74")},
                          {2234, from_hex("00 63 61 74")},
                          {5000, from_hex("00 67 6F")}});
}

TEST(HeaderCheck, SoundDictionariesPass) {
  EXPECT_EQ(problem_of(three_blocks()), "");
  // A block emptied by deletions has length 0.
  EXPECT_EQ(problem_of(make_dictionary({{729, from_hex("00 61")}, {2000, ""},
                                        {3000, from_hex("00 64")}})),
            "");
  // Blocks reaching into a second segment, the last one 15000 bytes.
  std::string big(15000, 'a');
  big[0] = 0;
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < 5; ++b) blocks.push_back({static_cast<uint16_t>(729 + b), big});
  EXPECT_EQ(problem_of(make_dictionary(blocks)), "");
}

TEST(HeaderCheck, FindsEachKindOfDamage) {
  // Offsets of the three-block header: count 0, wraps 2, carried 4,
  // keys 6.., offsets 12.., wrap table 18.
  struct Case {
    const char* what;
    void (*damage)(std::string&);
    const char* expected;
  } cases[] = {
      {"no blocks", [](std::string& d) { put_word(d, 0, 0); }, "block count 0"},
      {"too many blocks", [](std::string& d) { put_word(d, 0, 601); }, "block count 601"},
      {"negative block count", [](std::string& d) { put_word(d, 0, 0xFFFF); }, "block count -1"},
      {"no wrap entry", [](std::string& d) { put_word(d, 2, 0); }, "wrap count 0"},
      {"too many wraps", [](std::string& d) { put_word(d, 2, 21); }, "wrap count 21"},
      {"shorter than its header", [](std::string& d) { d.resize(15); }, "shorter than its header"},
      {"keys out of order", [](std::string& d) { put_word(d, 8, 700); }, "block key 700"},
      {"repeated key", [](std::string& d) { put_word(d, 8, 729); }, "block key 729"},
      {"block inside the header", [](std::string& d) { put_word(d, 12, 10); }, "inside the header"},
      {"block past the end", [](std::string& d) { put_word(d, 16, 200); }, "past the end"},
      // A smaller offset than the block before means a new segment.
      {"blocks out of order", [](std::string& d) { put_word(d, 14, 30); }, "does not name block 2"},
      {"wrap entry 0 not 0", [](std::string& d) { put_word(d, 18, 729); }, "wrap table entry 0"},
      {"wrap count above the segments", [](std::string& d) {
         // Two wrap entries where the blocks reach one segment.
         put_word(d, 2, 2);
         d.insert(20, std::string(2, '\0'));
         for (size_t at = 12; at < 18; at += 2) {
           const auto* word = reinterpret_cast<const uint8_t*>(d.data() + at);
           put_word(d, at, static_cast<uint16_t>(get_fixed16(word) + 2));
         }
       }, "wrap count 2"},
      {"file too short for counts", [](std::string& d) { d.resize(4); }, "too short"},
  };
  for (const Case& c : cases) {
    std::string bytes = three_blocks();
    c.damage(bytes);
    std::string problem = problem_of(bytes);
    EXPECT_NE(problem.find(c.expected), std::string::npos)
        << c.what << ": " << problem;
  }
}

TEST(HeaderCheck, BlockOver15000BytesAndUnnamedSegmentAreRefused) {
  std::string long_block(15001, 'a');
  long_block[0] = 0;
  EXPECT_NE(problem_of(make_dictionary({{729, long_block}})).find("more than 15000"),
            std::string::npos);
  // A wrap table that names the wrong first block of segment 1.
  std::string big(14000, 'a');
  big[0] = 0;
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < 6; ++b) blocks.push_back({static_cast<uint16_t>(729 + b), big});
  std::string bytes = make_dictionary(blocks);
  put_word(bytes, 6 + 4 * 6 + 2, 729 + 3);  // block 5 is the first of segment 1
  EXPECT_NE(problem_of(bytes).find("does not name block 5"), std::string::npos);
}

TEST(HeaderIo, WriteGivesBackTheHeaderRead) {
  TempDir dir;
  std::string dictionary = make_dictionary(
      {{729, from_hex("00 61")}, {2234, from_hex("00 63 61 74")}}, 0xBEEF);
  dir.write("KALDER.DIC", dictionary);
  PosixPlatform platform(DriveMap{}, dir.path());
  File source;
  ASSERT_TRUE(platform.open_read("KALDER.DIC", ReadMode::kBinary, &source).ok());
  BlockIndex index;
  ASSERT_TRUE(read_header(source, index).ok());
  EXPECT_EQ(index.carried_word, 0xBEEF);
  EXPECT_EQ(index.wrap_table[0], -1);  // block-number form: below block 0
  int32_t at = -1;
  EXPECT_TRUE(source.seek(0, SeekFrom::kCurrent, &at).ok());
  EXPECT_EQ(at, header_size(index));
  begin_offset_edits(index);
  commit_offsets(index);
  File target;
  ASSERT_TRUE(platform.open_write("NEW.DIC", &target).ok());
  ASSERT_TRUE(write_header(target, index).ok());
  ASSERT_TRUE(target.close().ok());
  EXPECT_EQ(dir.read("NEW.DIC"), dictionary.substr(0, header_size(index)));
}

// The header decoded from bytes in memory is the header read from the
// file, at every length the file may be cut to and with counts outside
// the tables.
TEST(HeaderIo, DecodedFromMemoryAsReadFromTheFile) {
  std::string wide = three_blocks();
  put_word(wide, 0, 601);  // a block count outside the tables
  std::string many_wraps = three_blocks();
  put_word(many_wraps, 2, 21);
  for (const std::string& whole : {three_blocks(), wide, many_wraps}) {
    for (size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE(length);
      const std::string bytes = whole.substr(0, length);
      TempDir dir;
      dir.write("KALDER.DIC", bytes);
      PosixPlatform platform(DriveMap{}, dir.path());
      File source;
      ASSERT_TRUE(
          platform.open_read("KALDER.DIC", ReadMode::kBinary, &source).ok());
      BlockIndex read;
      const HeaderRead from_file = read_header_part(source, read);
      BlockIndex decoded;
      const HeaderRead from_memory = decode_header_part(
          reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), decoded);
      ASSERT_EQ(from_memory, from_file);
      if (from_file != HeaderRead::kWhole) continue;
      uint8_t a[kMaxHeaderBytes];
      uint8_t b[kMaxHeaderBytes];
      const int32_t size = encode_header(read, a);
      ASSERT_EQ(encode_header(decoded, b), size);
      EXPECT_EQ(std::string(a, a + size), std::string(b, b + size));
    }
  }
}

}  // namespace
}  // namespace dorvant
