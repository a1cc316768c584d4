// The checker's own account of damage: each kind of fault, made by one
// precise edit of a sound dictionary, found at its block and byte; and
// sound dictionaries, among them words of other bytes, that must pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/coding.h"
#include "platform/posix_platform.h"
#include "dictionary_builder.h"
#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "support/dictionary_image.h"
#include "support/temp_dir.h"
#include "word_list.h"

namespace dorvant::testing {
namespace {

// What kalder check reports for a dictionary file of these bytes, each
// problem described; notes, when given, receives what was counted.
std::vector<std::string> problems_of(const std::string& bytes,
                                     kalder::CheckNotes* notes = nullptr) {
  TempDir dir;
  dir.write("KALDER.DIC", bytes);
  kalder::DictionaryFile file;
  std::string error;
  PosixPlatform files(DriveMap{});
  if (!kalder::load_dictionary(files, dir.file("KALDER.DIC"), file, &error)) {
    return {error};
  }
  std::vector<std::string> problems;
  for (const kalder::Problem& problem : kalder::check_for_user(file, notes)) {
    problems.push_back(kalder::describe(problem));
  }
  return problems;
}

void put_word(std::string& image, size_t at, uint16_t value) {
  put_fixed16(reinterpret_cast<uint8_t*>(image.data() + at), value);
}

// The sound dictionary that every damage case edits. Header: count 0,
// wraps 2, carried 4, keys 6 8 10, offsets 12 14 16, wrap table 18; 20
// bytes.
//   block 0, key 729 ("a"), bytes 20 to 32:  ant 20, apple 24, bee 29
//   block 1, key 2187 ("c"), bytes 33 to 41: cat 33, cats 37, cow 39
//   block 2, key 2916 ("d"), bytes 42 to 49: dog 42, zoo 46
std::vector<KeyedBlock> sound_blocks() {
  return {{729, from_hex("00 61 6E 74 01 70 70 6C 65 00 62 65 65")},
          {2187, from_hex("00 63 61 74 03 73 01 6F 77")},
          {2916, from_hex("00 64 6F 67 00 7A 6F 6F")}};
}

// The hex of count letters a.
std::string letters_a(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " 61";
  return text;
}

TEST(DictionaryChecker, EachKindOfDamageIsFoundAtItsBlockAndByte) {
  // 40 letters: 39 a and b, then 39 a and c, coded as a count of 38 and
  // the letters a and c.
  const std::string a39b = "00" + letters_a(39) + " 62";
  const std::string a39c = std::string(39, 'a') + "c";
  struct Case {
    const char* what;
    int block;             // the block whose bytes are replaced, or -1
    std::string bytes;     // its new bytes; the header follows them
    void (*edit)(std::string& image);  // then an edit of the file, if any
    std::vector<std::string> problems;
  } cases[] = {
      // Words.
      {"a repeated word", 1, "00 63 61 74 00 63 61 74 01 6F 77", nullptr,
       {"block 1, byte 37: word 'cat' is repeated"}},
      {"an entry cut to its prefix count", 1, "00 63 61 74 03 01 6F 77",
       nullptr, {"block 1, byte 37: word 'cat' is repeated"}},
      {"a word repeated in the next block", 0,
       "00 61 6E 74 01 70 70 6C 65 00 63 61 74", nullptr,
       {"block 0, byte 29: word 'cat' has key 2234, outside the block's "
        "range 729 to 2186",
        "block 1, byte 33: word 'cat' is repeated"}},
      {"words out of order", 0, "00 61 70 70 6C 65 01 6E 74 00 62 65 65",
       nullptr, {"block 0, byte 26: word 'ant' does not come after 'apple'"}},
      {"a word of a later block, before the words of its own", 0,
       "00 61 6E 74 01 70 70 6C 65 00 63 6F 77", nullptr,
       {"block 0, byte 29: word 'cow' has key 2615, outside the block's "
        "range 729 to 2186",
        "block 1, byte 33: word 'cat' does not come after 'cow'"}},
      {"a word above its block's range, in order", 0,
       "00 61 6E 74 01 70 70 6C 65 00 63 61 62", nullptr,
       {"block 0, byte 29: word 'cab' has key 2216, outside the block's "
        "range 729 to 2186"}},
      {"a word with the next block's own key", 0,
       "00 61 6E 74 01 70 70 6C 65 00 63", nullptr,
       {"block 0, byte 29: word 'c' has key 2187, outside the block's range "
        "729 to 2186"}},
      {"a word below the last block's range, in order", 2,
       "00 63 7A 00 7A 6F 6F", nullptr,
       {"block 2, byte 42: word 'cz' has key 2889, outside the block's range "
        "2916 to the end"}},
      {"a block key raised past its first words", -1, "",
       [](std::string& d) { put_word(d, 8, 2235); },
       {"block 1, byte 33: word 'cat' has key 2234, outside the block's "
        "range 2235 to 2915",
        "block 1, byte 37: word 'cats' has key 2234, outside the block's "
        "range 2235 to 2915"}},
      {"an empty entry at a block's start", 1,
       "00 00 63 61 74 03 73 01 6F 77", nullptr,
       {"block 1, byte 33: entry spells no letters: an empty word"}},
      {"an empty entry at the file's end", 2, "00 64 6F 67 00 7A 6F 6F 00",
       nullptr, {"block 2, byte 50: entry spells no letters: an empty word"}},
      {"neighbours sharing more than 38 letters", 0,
       a39b + " 26 61 63 00 62 65 65", nullptr,
       {"block 0, byte 61: word '" + a39c +
        "' shares 39 letters with the word before, more than 38"}},
      // Entries.
      {"a prefix count larger than the word before", 1,
       "00 63 61 74 05 73 01 6F 77", nullptr,
       {"block 1, byte 37: entry cannot be decoded: prefix count 5 is larger "
        "than the word before, 'cat'"}},
      {"a first entry that takes letters from the block before", 2,
       "01 64 6F 67 00 7A 6F 6F", nullptr,
       {"block 2, byte 42: first entry has prefix count 1; a block's first "
        "entry must hold a whole word",
        "block 2, byte 42: word 'cdog' does not come after 'cow'",
        "block 2, byte 42: word 'cdog' has key 2310, outside the block's "
        "range 2916 to the end"}},
      {"no fragment code", 2, "00 64 6F 67 00 7A E2 6F", nullptr,
       {"block 2, byte 46: entry cannot be decoded: byte 226 at 48 is no "
        "fragment code"}},
      {"more than 40 letters", 2, "00 64 6F 67 00 7A 80 80 80 80 80", nullptr,
       {"block 2, byte 46: entry cannot be decoded: the word would have more "
        "than 40 letters"}},
      // Header and layout.
      {"no blocks", -1, "", [](std::string& d) { put_word(d, 0, 0); },
       {"header, byte 0: block count 0 is outside 1 to 600"}},
      {"a negative block count", -1, "",
       [](std::string& d) { put_word(d, 0, 0xFFFF); },
       {"header, byte 0: block count -1 is outside 1 to 600"}},
      {"no wrap entry", -1, "", [](std::string& d) { put_word(d, 2, 0); },
       {"header, byte 2: wrap count 0 is outside 1 to 20"}},
      {"a wrap count above the segments", -1, "",
       [](std::string& d) { put_word(d, 2, 2); },
       {"header, byte 2: wrap count 2, but the blocks reach 1 segments"}},
      {"a file cut inside its header", -1, "",
       [](std::string& d) { d.resize(15); },
       {"header, byte 0: file of 15 bytes is shorter than its header of 20"}},
      {"a file cut inside its counts", -1, "",
       [](std::string& d) { d.resize(4); },
       {"header, byte 0: file of 4 bytes is too short for a header"}},
      {"an empty file", -1, "", [](std::string& d) { d.clear(); },
       {"header, byte 0: file of 0 bytes is too short for a header"}},
      {"block keys out of order", -1, "",
       [](std::string& d) { put_word(d, 8, 700); },
       {"block 1, byte 8: block key 700 is not above the key before it, 729"}},
      {"a repeated block key", -1, "",
       [](std::string& d) { put_word(d, 10, 2187); },
       {"block 2, byte 10: block key 2187 is not above the key before it, "
        "2187"}},
      {"a first block key above that of a", -1, "",
       [](std::string& d) { put_word(d, 6, 800); },
       {"header, byte 6: first block key 800 is above 729, the key of 'a': "
        "words with a lower key have no block"}},
      {"wrap table entry 0 not 0", -1, "",
       [](std::string& d) { put_word(d, 18, 729); },
       {"header, byte 18: wrap table entry 0 is 729, not 0"}},
      {"block 0 inside the header", -1, "",
       [](std::string& d) { put_word(d, 12, 10); },
       {"block 0, byte 10: block 0 begins inside the header"}},
      // A smaller offset than the block before's starts a new segment,
      // which the wrap table does not name.
      {"a block offset below the one before", -1, "",
       [](std::string& d) { put_word(d, 16, 30); },
       {"block 2, byte 20: wrap table does not name block 2, the first of "
        "segment 1"}},
      {"a block longer than the buffer", -1, "",
       [](std::string& d) { d.append(14993, 'a'); },
       {"block 2, byte 42: block 2 is 15001 bytes long, more than 15000"}},
      {"a block past the end of the file", -1, "",
       [](std::string& d) { put_word(d, 16, 51); },
       {"block 2, byte 51: block 2 begins past the end of the file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyedBlock> blocks = sound_blocks();
    if (c.block >= 0) {
      blocks[static_cast<size_t>(c.block)].bytes = from_hex(c.bytes);
    }
    std::string image = make_dictionary(blocks);
    if (c.edit != nullptr) c.edit(image);
    EXPECT_EQ(problems_of(image), c.problems);
  }
}

// Every second word of the word list, in blocks of at most 2048 bytes:
// a dictionary of several 64 KiB segments.
std::string segmented_dictionary() {
  std::vector<std::string> all;
  PosixPlatform files(DriveMap{});
  if (!kalder::read_word_list(files, wamerican_word_list(), all, nullptr)) {
    return "";
  }
  kalder::sort_unique(all);
  std::vector<std::string> words;
  for (size_t i = 0; i < all.size(); i += 2) words.push_back(all[i]);
  std::vector<uint8_t> image;
  std::string error;
  if (!kalder::build_image(words, kalder::kDefaultBlockBytes, image, &error)) {
    return "";
  }
  return std::string(image.begin(), image.end());
}

TEST(DictionaryChecker, WrapTableFaultsOfASegmentedDictionary) {
  const std::string sound = segmented_dictionary();
  ASSERT_GT(sound.size(), 2u * 65536);
  EXPECT_EQ(problems_of(sound), std::vector<std::string>{});
  kalder::DictionaryFile file;
  std::string error;
  TempDir dir;
  dir.write("KALDER.DIC", sound);
  PosixPlatform files(DriveMap{});
  ASSERT_TRUE(
      kalder::load_dictionary(files, dir.file("KALDER.DIC"), file, &error));
  // The first block of each segment after the first.
  const int n = file.index.block_count;
  const int w = file.index.wrap_count;
  std::vector<int> firsts = {0};
  for (int b = 1; b < n; ++b) {
    if (file.starts[b] / 65536 != file.starts[b - 1] / 65536) {
      firsts.push_back(b);
    }
  }
  ASSERT_EQ(static_cast<int>(firsts.size()), w);
  ASSERT_GE(w, 3);
  const size_t table = 6 + 4 * static_cast<size_t>(n);
  // Where the table should name block b as the first of segment s.
  const auto unnamed = [&](int s) {
    const int b = firsts[static_cast<size_t>(s)];
    return "block " + std::to_string(b) + ", byte " +
           std::to_string(table + 2 * static_cast<size_t>(s)) +
           ": wrap table does not name block " + std::to_string(b) +
           ", the first of segment " + std::to_string(s);
  };
  struct Case {
    const char* what;
    size_t at;
    uint16_t value;
    std::vector<std::string> problems;
  } cases[] = {
      {"segment 1 named by the block before its first", table + 2,
       file.index.block_keys[firsts[1] - 1], {unnamed(1)}},
      {"segment 2 named by the block after its first", table + 4,
       file.index.block_keys[firsts[2] + 1], {unnamed(2)}},
      {"a wrap count short of the segments", 2, static_cast<uint16_t>(w - 1),
       {unnamed(w - 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = sound;
    put_word(image, c.at, c.value);
    EXPECT_EQ(problems_of(image), c.problems);
  }
}

TEST(DictionaryChecker, SoundDictionariesPass) {
  struct Case {
    const char* what;
    std::vector<KeyedBlock> blocks;
    void (*edit)(std::string& image);
    long foreign_words;
  } cases[] = {
      {"the dictionary the damage cases edit", sound_blocks(), nullptr, 0},
      {"neighbours sharing 38 letters",
       {{729, from_hex("00" + letters_a(39) + " 62 26 63 64")}}, nullptr, 0},
      {"words at both ends of their blocks' ranges",
       {{729, from_hex("00 61 00 62 7A 7A")},  // a 729, bzz 2186
        {2187, from_hex("00 63")},             // c 2187
        {2916, from_hex("00 64 6F 67")}},
       nullptr, 0},
      // Capitals, digits and an apostrophe up front have no letter key and
      // are ordered only among the words of their block; cat5 has the key
      // of cat.
      // 1st Abc ant | cat cat5 cats | 'tis Zed dog
      {"words of other bytes within a block",
       {{729, from_hex("00 31 73 74 00 41 62 63 00 61 6E 74")},
        {2187, from_hex("00 63 61 74 03 35 03 73")},
        {2916, from_hex("00 27 74 69 73 00 5A 65 64 00 64 6F 67")}},
       nullptr, 5},
      {"an emptied block", {{729, from_hex("00 61 6E 74")}, {2187, ""},
                            {2916, from_hex("00 64 6F 67")}},
       nullptr, 0},
      {"fragment codes, the end marker and a count of 0 inside a block",
       // ant, apple (p, "le", marker), bee ("ee"), nation ("tion")
       {{729, from_hex("00 61 6E 74 01 70 70 CA E1 00 62 BF")},
        {10206, from_hex("00 6E 61 97")}},
       nullptr, 0},
      // A header that shrank leaves bytes that belong to no block before
      // block 0.
      {"bytes between the header and block 0", sound_blocks(),
       [](std::string& d) {
         d.insert(20, from_hex("AA BB"));
         for (size_t at = 12; at < 18; at += 2) {
           put_word(d, at, static_cast<uint16_t>(
                               get_fixed16(reinterpret_cast<const uint8_t*>(
                                   d.data() + at)) + 2));
         }
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = make_dictionary(c.blocks);
    if (c.edit != nullptr) c.edit(image);
    kalder::CheckNotes notes;
    EXPECT_EQ(problems_of(image, &notes), std::vector<std::string>{});
    EXPECT_EQ(notes.foreign_words, c.foreign_words);
  }
}

TEST(DictionaryChecker, WordsOfOtherBytesAreOrderedOnlyWithinTheirBlock) {
  // A key orders words by their letters only where the first three are
  // letters: "Z" (a capital) may stand in a block after one that holds
  // "cat", as an update leaves it, but within a block the byte order holds
  // for every word, and no word stands in two blocks.
  struct Case {
    const char* what;
    std::string first_block;
    std::vector<std::string> problems;
  } cases[] = {
      {"a capital in the next block", from_hex("00 4E 00 63 61 74"), {}},
      {"stored words across blocks", from_hex("00 63 61 74"), {}},
      {"a capital after a word of its block", from_hex("00 63 61 74 00 4E"),
       {"block 0, byte 20: word 'N' does not come after 'cat'"}},
      {"a capital in two blocks", from_hex("00 5A 00 63 61 74"),
       {"block 1, byte 22: word 'Z' is repeated from block 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(problems_of(make_dictionary(
                  {{729, c.first_block}, {10206, from_hex("00 5A")}})),
              c.problems);
  }
  // Words whose letters make their key keep the byte order across blocks,
  // other bytes after the third place or not.
  EXPECT_EQ(problems_of(make_dictionary({{729, from_hex("00 64 6F 67 35")},
                                         {2916, from_hex("00 63 61 74")}})),
            (std::vector<std::string>{
                "block 0, byte 16: word 'dog5' has key 3328, outside the "
                "block's range 729 to 2915",
                "block 1, byte 21: word 'cat' does not come after 'dog5'",
                "block 1, byte 21: word 'cat' has key 2234, outside the "
                "block's range 2916 to the end"}));
}

TEST(DictionaryChecker, EmptyEntriesAreStrayBytesNotWords) {
  // Three entries of count 0 and no letter: each reported, and the order
  // goes on from the word before them.
  EXPECT_EQ(problems_of(make_dictionary(
                {{729, from_hex("00 61 6E 74 00 00 00 00 61 6E 74")}})),
            (std::vector<std::string>{
                "block 0, byte 16: entry spells no letters: an empty word",
                "block 0, byte 17: entry spells no letters: an empty word",
                "block 0, byte 18: entry spells no letters: an empty word",
                "block 0, byte 19: word 'ant' is repeated"}));
}

}  // namespace
}  // namespace dorvant::testing
