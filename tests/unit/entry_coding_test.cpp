#include "dictionary/entry_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/limits.h"
#include "support/dictionary_image.h"
#include "support/temp_dir.h"

namespace dorvant {
namespace {

using testing::from_hex;
using testing::hex;

std::string encode(const char* before, const char* word) {
  uint8_t encoded[kEncodedEntrySize];
  std::memset(encoded, 0xAA, sizeof encoded);
  const uint16_t length = encode_entry(before, word, encoded);
  EXPECT_EQ(encoded[length], 0) << "entry must end with a NUL";
  return std::string(reinterpret_cast<const char*>(encoded), length);
}

struct Decoded {
  int32_t length;
  std::string current;
  std::string previous;
};

Decoded decode(WordBuffers& words, const std::string& block,
               uint16_t position) {
  const int32_t length = decode_entry(
      words, reinterpret_cast<const uint8_t*>(block.data()),
      static_cast<uint16_t>(block.size()), position);
  return {length, words.current_word, words.previous_word};
}

void set_word(char* buffer, const char* word) { std::strcpy(buffer, word); }

TEST(EncodeEntry, ByteExamples) {
  struct Case { const char* before; const char* word; const char* bytes; } cases[] = {
      // run, runner, running, runs as a block's entries after the first.
      {"", "run", "00 72 DF"},
      {"run", "runner", "03 CE 72"},
      {"runner", "running", "04 A4"},
      {"running", "runs", "03 73"},
      // Against a word that shares nothing.
      {"", "nation", "00 6E 61 97"},
      {"", "thence", "00 DB 8D"},
      {"", "treeless", "00 74 D5 65 90"},
      {"", "phobias", "00 82 73"},
      {"zebra", "nation", "00 6E 61 97"},
      // Against the word before.
      {"nation", "national", "06 B6"},
      {"national", "nationality", "08 AA"},
      // A group never reaches past the word's end.
      {"", "abl", "00 61 62 6C"},
      {"", "edg", "00 BE 67"},
      // An apostrophe from the fourth place on is a plain literal.
      {"", "don't", "00 64 D1 27 74"},
      {"cat", "cats", "03 73"},
      {"catalog", "catalogue", "07 75 65"},
      // "ance" is always written as 0x89, never 0x8B.
      {"", "ance", "00 89"},
      {"bal", "balance", "03 89"},
      // The word before may be the longer one.
      {"runners", "runs", "03 73"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encode(c.before, c.word)), c.bytes)
        << c.before << " -> " << c.word;
  }
}

// The coding as plainly as it can be said: the letters shared, up to 38,
// then at each place the first group of the table, in table order, that
// the rest of the word begins with, else the letter itself.
std::string plain_entry(const std::string& before, const std::string& word) {
  size_t shared = 0;
  while (shared < word.size() && shared < before.size() &&
         before[shared] == word[shared]) {
    ++shared;
  }
  shared = std::min<size_t>(shared, kMaxPrefixCount);
  std::string expected(1, static_cast<char>(shared));
  for (size_t i = shared; i < word.size();) {
    int taken = -1;
    for (int group = 0; group < kFragmentCount && taken < 0; ++group) {
      if (word.compare(i, std::strlen(kFragmentTable[group]),
                       kFragmentTable[group]) == 0) {
        taken = group;
      }
    }
    expected += taken < 0 ? word[i] : static_cast<char>(0x80 + taken);
    i += taken < 0 ? 1 : std::strlen(kFragmentTable[taken]);
  }
  return expected;
}

// The coder takes, at each letter, the first group of the table that fits
// there, else the letter itself: every word of the word list, coded after
// the one before it, must come out so.
TEST(EncodeEntry, EveryWordTakesTheFirstGroupThatFits) {
  std::istringstream list(testing::read_file(testing::wamerican_word_list()));
  std::string before;
  int words = 0;
  for (std::string word; std::getline(list, word);) {
    if (word.empty() || word.size() > 30) continue;
    for (char& c : word) c = static_cast<char>(std::tolower(c));
    ASSERT_EQ(hex(encode(before.c_str(), word.c_str())),
              hex(plain_entry(before, word)))
        << word;
    before = word;
    ++words;
  }
  EXPECT_GT(words, 100000);
}

// The same against words made to meet the coder's corners: every byte a
// word may hold, runs of one letter and of two to 40 letters, groups cut
// short at the word's end, groups that overlap or follow one another, and
// neighbours that share from nothing to every letter.
TEST(EncodeEntry, MatchesThePlainCoderOnMadeWords) {
  std::vector<std::string> words;
  std::istringstream common(testing::read_file(testing::common_word_list()));
  for (std::string word; std::getline(common, word);) words.push_back(word);
  for (int c = kLowestLiteral; c < kLowestFragment; ++c) {
    for (int length = 1; length <= kMaxWordLength; ++length) {
      words.emplace_back(static_cast<size_t>(length), static_cast<char>(c));
    }
  }
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      std::string word;
      while (word.size() < kMaxWordLength) word += word.size() % 2 ? b : a;
      for (size_t length : {2, 3, 5, 39, 40}) words.push_back(word.substr(0, length));
    }
  }
  for (const char* group : kFragmentTable) {
    const std::string text = group;
    for (const char* other : kFragmentTable) {
      words.push_back(text + other);                  // one after the other
      words.push_back(text.substr(0, text.size() - 1) + other);  // overlapping
      words.push_back(text + std::string(other).substr(1));
    }
    for (size_t cut = 1; cut <= text.size(); ++cut) {
      words.push_back(std::string("x").append(text, 0, cut));  // cut short at the end
      words.push_back(text.substr(cut) + "q");
    }
    words.push_back(std::string(kMaxWordLength - text.size(), 'z') + text);
  }
  std::mt19937 random(29);
  const std::string pieces = "abcdefghijklmnopqrstuvwxyz'ZQ";
  for (int made = 0; made < 8000; ++made) {
    std::string word;
    const size_t length = 1 + random() % kMaxWordLength;
    while (word.size() < length) {
      if (random() % 3 == 0) {
        word += pieces[random() % pieces.size()];
      } else {
        const std::string group = kFragmentTable[random() % kFragmentCount];
        word += group.substr(random() % 2, group.size());
      }
    }
    words.push_back(word.substr(0, length));
  }

  std::string before;
  for (const std::string& word : words) {
    // After the word before, after nothing, and after a neighbour that
    // shares a chosen number of letters.
    const std::string shares =
        word.substr(0, random() % (word.size() + 1)) + "~";
    for (const std::string& neighbour : {before, std::string(), shares, word}) {
      ASSERT_EQ(hex(encode(neighbour.c_str(), word.c_str())),
                hex(plain_entry(neighbour, word)))
          << neighbour << " -> " << word;
    }
    before = word;
  }
}

// Told the word's length and some of the letters it shares, the coder
// gives the bytes it gives unaided, whatever part of the shared letters it
// is told of: over the common words, each after the one before it and after
// a neighbour that shares all but its last letter, and over neighbours
// that share more than the largest count.
TEST(EncodeEntry, ToldTheLengthAndSomeSharedLettersCodesTheSame) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::istringstream common(testing::read_file(testing::common_word_list()));
  std::string before;
  for (std::string word; std::getline(common, word);) {
    pairs.emplace_back(before, word);
    pairs.emplace_back(word.substr(0, word.size() - 1) + "~", word);
    before = word;
  }
  const std::string stem(kMaxWordLength - 1, 'k');
  pairs.emplace_back(stem + "a", stem + "b");
  pairs.emplace_back(stem, stem + "s");
  pairs.emplace_back(stem + "s", stem);
  for (const auto& [neighbour, word] : pairs) {
    size_t shared = 0;
    while (shared < word.size() && neighbour[shared] == word[shared]) ++shared;
    const std::string unaided = encode(neighbour.c_str(), word.c_str());
    for (size_t told = 0; told <= shared; ++told) {
      uint8_t encoded[kEncodedEntrySize];
      const uint16_t length =
          encode_entry(neighbour.c_str(), word.c_str(),
                       static_cast<int>(word.size()), static_cast<int>(told),
                       encoded);
      ASSERT_EQ(encoded[length], 0);
      ASSERT_EQ(hex(std::string(reinterpret_cast<const char*>(encoded), length)),
                hex(unaided))
          << neighbour << " -> " << word << ", told " << told;
    }
  }
}

TEST(EncodeEntry, SharedLettersAboveTheLargestCountAreCodedAgain) {
  // Neighbours sharing 39 letters: a count of 39 would read back as an
  // apostrophe, so the entry shares 38 and codes the rest.
  const std::string stem(39, 'x');
  const std::string before = stem + "a";
  const std::string word = stem + "b";
  const std::string entry = encode(before.c_str(), word.c_str());
  EXPECT_EQ(hex(entry), "26 78 62");

  WordBuffers words;
  set_word(words.current_word, before.c_str());
  const Decoded d = decode(words, entry, 0);
  EXPECT_EQ(d.length, 3);
  EXPECT_EQ(d.current, word);
}

TEST(DecodeEntry, WorkedExampleBlock) {
  const std::string block = from_hex("00 72 75 6E 03 CE 72 04 A4 03 73");
  WordBuffers words;
  struct Step { uint16_t position; int32_t length; const char* word; const char* before; } steps[] = {
      {0, 4, "run", ""},
      {4, 3, "runner", "run"},
      {7, 2, "running", "runner"},
      {9, 2, "runs", "running"},  // ends at the block's end
  };
  for (const Step& s : steps) {
    const Decoded d = decode(words, block, s.position);
    EXPECT_EQ(d.length, s.length) << s.word;
    EXPECT_EQ(d.current, s.word);
    EXPECT_EQ(d.previous, s.before);
  }
}

TEST(DecodeEntry, SingleEntries) {
  struct Case { const char* before; const char* bytes; int32_t length; const char* word; } cases[] = {
      {"", "00 6E 61 97", 4, "nation"},
      {"", "00 DB 8D", 3, "thence"},
      {"", "00 74 D5 65 90", 5, "treeless"},
      {"", "00 82 73", 3, "phobias"},
      {"nation", "06 B6", 2, "national"},
      {"national", "08 AA", 2, "nationality"},
      {"", "00 61 62 6C", 4, "abl"},
      {"", "00 BE 67", 3, "edg"},
      {"", "00 64 D1 27 74", 5, "don't"},
      {"cat", "03 73", 2, "cats"},
      {"catalog", "07 75 65", 3, "catalogue"},
      // 0x8B spells "ance" as 0x89 does.
      {"bal", "03 8B", 2, "balance"},
      {"bal", "03 89", 2, "balance"},
      // A whole word without a count is one byte shorter than with 00.
      {"zebra", "72 75 6E", 3, "run"},
      {"zebra", "00 72 75 6E", 4, "run"},
      // A count of 0 in mid-block: nothing shared.
      {"apple", "00 62 DF", 3, "bun"},
      // The end marker adds no letters.
      {"", "00 63 E1 61 74", 5, "cat"},
      // Taking over the whole word before and adding nothing.
      {"cat", "03", 1, "cat"},
      // A word of exactly 40 letters.
      {"", "00 80 80 80 80 61 62 63 64", 9,
       "abilitiesabilitiesabilitiesabilitiesabcd"},
  };
  for (const Case& c : cases) {
    WordBuffers words;
    set_word(words.current_word, c.before);
    const std::string block = from_hex(c.bytes) + from_hex("00 7A");
    const Decoded d = decode(words, block, 0);
    EXPECT_EQ(d.length, c.length) << c.bytes;
    EXPECT_EQ(d.current, c.word) << c.bytes;
    EXPECT_EQ(d.previous, c.before) << c.bytes;
  }
}

TEST(DecodeEntry, MalformedEntriesLeaveBothWordsAloneAndTellWhy) {
  struct Case {
    const char* what;
    const char* before;
    const char* bytes;
    EntryFault fault;
    uint16_t at;  // the byte at fault
  } cases[] = {
      {"fragment code 0xE2", "cat", "03 73 E2", EntryFault::kNoFragmentCode, 2},
      {"fragment code 0xFF", "", "00 FF", EntryFault::kNoFragmentCode, 1},
      {"count above the word before", "cat", "04 73",
       EntryFault::kPrefixTooLong, 0},
      {"count on an empty word", "", "01 61", EntryFault::kPrefixTooLong, 0},
      {"count 38 on a short word", "cat", "26", EntryFault::kPrefixTooLong, 0},
      {"41 letters from literals", "",
       "00 80 80 80 80 61 62 63 64 65", EntryFault::kWordTooLong, 9},
      {"41 letters from a group", "",
       "00 80 80 80 80 61 62 63 DF", EntryFault::kWordTooLong, 8},
      {"41 letters after a count", "abilitiesabilitiesabilitiesabilit",
       "21 80", EntryFault::kWordTooLong, 1},
  };
  for (const Case& c : cases) {
    WordBuffers words;
    set_word(words.current_word, c.before);
    set_word(words.previous_word, "earlier");
    const Decoded d = decode(words, from_hex(c.bytes), 0);
    EXPECT_EQ(d.length, kMalformedEntry) << c.what;
    EXPECT_EQ(d.current, c.before) << c.what;
    EXPECT_EQ(d.previous, "earlier") << c.what;

    const std::string block = from_hex(c.bytes);
    EntryFaultAt fault;
    EXPECT_EQ(decode_entry(words, reinterpret_cast<const uint8_t*>(block.data()),
                           static_cast<uint16_t>(block.size()), 0, &fault),
              kMalformedEntry)
        << c.what;
    EXPECT_EQ(fault.kind, c.fault) << c.what;
    EXPECT_EQ(fault.position, c.at) << c.what;
  }
}

TEST(DecodeEntry, NeverReadsAtOrPastTheBlockLength) {
  // The bytes after the given length would make the word malformed; they
  // must not be looked at.
  const std::string bytes = from_hex("00 63 61 74 E2 E2");
  WordBuffers words;
  const Decoded d = decode(words, bytes.substr(0, 4), 0);
  EXPECT_EQ(d.length, 4);
  EXPECT_EQ(d.current, "cat");

  // A position at the block's end is no entry.
  EXPECT_EQ(decode(words, bytes.substr(0, 4), 4).length, kMalformedEntry);
  EXPECT_EQ(std::string(words.current_word), "cat");
}

TEST(DecodeEntry, OverlongWordBeforeIsReadNoFurtherThanAWord) {
  // current_word filled to its 80 bytes, which no word is: decoding the
  // next entry must not overrun previous_word.
  WordBuffers words;
  std::memset(words.current_word, 'y', kCurrentWordSize - 1);
  words.current_word[kCurrentWordSize - 1] = '\0';
  const Decoded d = decode(words, from_hex("00 63 61 74"), 0);
  EXPECT_EQ(d.length, 4);
  EXPECT_EQ(d.current, "cat");
  // Of it, what a word can hold is carried over.
  EXPECT_EQ(d.previous, std::string(kMaxWordLength, 'y'));
  // A prefix count takes its letters from it as from a word.
  std::memset(words.current_word, 'y', kCurrentWordSize - 1);
  EXPECT_EQ(decode(words, from_hex("02 7A"), 0).current, "yyz");
}

TEST(DecodeEntry, WalkCarriesTheWordLengthAlong) {
  // run, runner, running, runs: counts, literals and fragment codes.
  const std::string block = from_hex("00 72 75 6E 03 CE 72 04 A4 03 73");
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  WordBuffers words;
  int length = 0;
  const char* expected[] = {"run", "runner", "running", "runs"};
  const int32_t entry_lengths[] = {4, 3, 2, 2};
  uint16_t position = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t got = next_entry(words, length, bytes, 11, position);
    ASSERT_EQ(got, entry_lengths[i]);
    EXPECT_EQ(std::string(words.current_word), expected[i]);
    EXPECT_EQ(length, static_cast<int>(std::strlen(expected[i])));
    if (i > 0) {
      EXPECT_EQ(std::string(words.previous_word), expected[i - 1]);
    }
    position = static_cast<uint16_t>(position + got);
  }
  EXPECT_EQ(next_entry(words, length, bytes, 11, position), kMalformedEntry);
  // A prefix count above the carried length is malformed.
  length = 2;
  EXPECT_EQ(next_entry(words, length, bytes, 11, 4), kMalformedEntry);

  // Stepping over entries gives their lengths alone: every entry after run
  // keeps 3 letters or more, and runner's successor keeps 4.
  length = 3;
  uint16_t last = 0;
  EXPECT_EQ(skip_entries(bytes, 11, 4, 2, length, last), 11);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(last, 9);
  length = 6;
  EXPECT_EQ(skip_entries(bytes, 11, 7, 3, length, last), 9);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(last, 7);
  // Nothing to step over: runner keeps just 3.
  length = 3;
  EXPECT_EQ(skip_entries(bytes, 11, 4, 3, length, last), 4);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(last, 7);
}

// Stepping over entries must agree with decoding them: the same place to
// stop, the same word length, the same entries refused; with and without
// the entries that keep kept letters and go on with a smaller one.
TEST(SkipEntries, AgreesWithTheDecoderOnEveryWalk) {
  std::mt19937 random(13);
  // Entries of a prefix count and a few literals and fragment codes; now
  // and then a count above the word before, a code past the table or a
  // word too long.
  const auto code_byte = [&random]() -> uint8_t {
    if (random() % 40 == 0) return static_cast<uint8_t>(0xE1 + random() % 31);
    if (random() % 2 == 0) return static_cast<uint8_t>('a' + random() % 26);
    return static_cast<uint8_t>(0x80 + random() % 0x61);
  };
  struct Entry {
    uint16_t start;
    int32_t bytes;  // or kMalformedEntry
    int letters;    // of the word before it
  };
  int stepped_over = 0;
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    uint8_t block[64];
    uint16_t length = 0;
    while (length < 48) {
      block[length++] = static_cast<uint8_t>(random() % 12);
      const int codes = static_cast<int>(1 + random() % (random() % 9 == 0 ? 12 : 3));
      for (int i = 0; i < codes; ++i) block[length++] = code_byte();
    }
    // The decoder's walk, entry by entry, until the end or a refusal.
    WordBuffers words;
    int letters = static_cast<int>(random() % 41);
    std::memset(words.current_word, 'x', static_cast<size_t>(letters));
    std::vector<Entry> walk;
    int end_letters = letters;
    for (uint16_t position = 0; position < length;) {
      Entry entry{position, 0, letters};
      entry.bytes = next_entry(words, letters, block, length, position);
      walk.push_back(entry);
      if (entry.bytes == kMalformedEntry) break;
      end_letters = letters;
      position = static_cast<uint16_t>(position + entry.bytes);
    }
    const size_t from = random() % walk.size();
    const int kept = static_cast<int>(random() % 8);
    SCOPED_TRACE("round " + std::to_string(round) + ", from entry " +
                 std::to_string(from) + ", kept " + std::to_string(kept));
    // An entry that keeps kept letters is stepped over too when the first
    // letter of its first code is below below.
    const auto first_letter_below = [&](uint16_t start, uint8_t below) {
      if (start + 1 >= length) return false;
      const uint8_t code = block[start + 1];
      if (code >= kLowestLiteral && code < kLowestFragment) return code < below;
      if (code >= kLowestFragment && code < kEndMarker) {
        return static_cast<uint8_t>(kFragmentTable[code - kLowestFragment][0]) <
               below;
      }
      return false;
    };
    for (const uint8_t below :
         {uint8_t{0}, static_cast<uint8_t>('a' + random() % 27)}) {
      SCOPED_TRACE("below " + std::to_string(below));
      // What stepping should give.
      int32_t expected = length;
      int expected_letters = walk[from].letters;
      uint16_t expected_last = 999;
      for (size_t i = from; i < walk.size(); ++i) {
        const uint8_t count = block[walk[i].start];
        if (count < kept || count > kMaxPrefixCount ||
            (count == kept && !first_letter_below(walk[i].start, below))) {
          expected = walk[i].start;
          break;
        }
        if (walk[i].bytes == kMalformedEntry) {
          expected = kMalformedEntry;
          break;
        }
        expected_letters =
            i + 1 < walk.size() ? walk[i + 1].letters : end_letters;
        expected_last = walk[i].start;
      }
      int got_letters = walk[from].letters;
      uint16_t last = 999;
      const int32_t got = skip_entries(block, length, walk[from].start, kept,
                                       got_letters, last, below);
      ASSERT_EQ(got, expected);
      if (got == kMalformedEntry) {
        refused += below == 0;
        continue;
      }
      EXPECT_EQ(got_letters, expected_letters);
      EXPECT_EQ(last, expected_last);
      stepped_over += below == 0 && last != 999;
    }
  }
  // Walks of each kind were met often.
  EXPECT_GT(stepped_over, 3000);
  EXPECT_GT(refused, 1000);
}

TEST(EntryCoding, EncodedEntriesDecodeBack) {
  const char* chain[] = {"a",      "aardvark", "abilities", "ability",
                         "able",   "ably",     "balance",   "balances",
                         "don't",  "edge",     "edges",     "hood",
                         "qbout",  "thence",   "zzz"};
  std::string block = from_hex("00") + "a";
  for (size_t i = 1; i < std::size(chain); ++i) {
    block += encode(chain[i - 1], chain[i]);
  }
  WordBuffers words;
  uint16_t position = 0;
  for (const char* word : chain) {
    const Decoded d = decode(words, block, position);
    ASSERT_GT(d.length, 0) << word;
    EXPECT_EQ(d.current, word);
    position = static_cast<uint16_t>(position + d.length);
  }
  EXPECT_EQ(position, block.size());
}

TEST(FragmentTable, OrderAndLengths) {
  EXPECT_STREQ(kFragmentTable[0x00], "abilities");
  EXPECT_STREQ(kFragmentTable[0x09], "ance");
  EXPECT_STREQ(kFragmentTable[0x0A], "edge");
  EXPECT_STREQ(kFragmentTable[0x0B], "ance");
  EXPECT_STREQ(kFragmentTable[0x17], "tion");
  EXPECT_STREQ(kFragmentTable[0x35], "way");
  EXPECT_STREQ(kFragmentTable[0x36], "al");
  EXPECT_STREQ(kFragmentTable[0x60], "us");
  // Groups never grow along the table: the first match is a longest one.
  for (int i = 1; i < kFragmentCount; ++i) {
    EXPECT_LE(std::strlen(kFragmentTable[i]), std::strlen(kFragmentTable[i - 1]))
        << i;
  }
}

}  // namespace
}  // namespace dorvant
