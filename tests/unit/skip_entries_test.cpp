// Stepping over entries (skip_entries and each way it is made) held to a
// plain reading of the entry format: real blocks, blocks with every kind of
// fault at every place of a chunk of the wide walks and at the block's end, and
// random bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dictionary/entry_coding.h"
#include "dictionary/limits.h"
#include "support/temp_dir.h"

namespace dorvant {
namespace {

using Skip = int32_t (*)(const uint8_t*, uint16_t, uint16_t, int, int&,
                         uint16_t&, uint8_t);

// The rules of the format that the reference can be made to forget, to show
// that the cases below catch a walk that forgets one.
enum Rule : unsigned {
  kAllRules = 0,
  kForgetPrefixRule = 1,  // a count may pass the word before
  kForgetCodeRule = 2,    // a byte from 0xE2 up adds nothing
  kForgetLengthRule = 4,  // a word may pass 40 letters
  kForgetMarker = 8,      // 0xE1 counts a letter
};

// The first letter a code byte stands for, or none (256).
int first_letter(uint8_t code) {
  if (code >= kLowestLiteral && code < kLowestFragment) return code;
  if (code >= kLowestFragment && code < kEndMarker) {
    return static_cast<unsigned char>(kFragmentTable[code - kLowestFragment][0]);
  }
  return 256;
}

// Entry by entry, as the format reads: an entry is its count and the codes
// up to the next byte below 0x27. The walk steps over an entry whose count
// is above kept, or equal to kept with a first code whose first letter is
// below below; every entry it steps over must be well formed.
template <unsigned kForget>
int32_t reference_skip(const uint8_t* block, uint16_t block_length,
                       uint16_t position, int kept, int& length,
                       uint16_t& last, uint8_t below) {
  // A word that matched as many letters as a count can keep leaves nothing
  // to step over.
  if (kept >= kMaxPrefixCount) return position;
  long word_before = length;
  uint16_t p = position;
  uint16_t last_start = 0;
  bool stepped = false;
  while (p < block_length) {
    const int count = block[p];
    if (count >= kLowestLiteral || count < kept) break;
    if (count == kept &&
        (p + 1 >= block_length || first_letter(block[p + 1]) >= below)) {
      break;
    }
    const uint16_t start = p;
    if (count > word_before && !(kForget & kForgetPrefixRule)) {
      return kMalformedEntry;
    }
    long letters = count;
    for (++p; p < block_length && block[p] >= kLowestLiteral; ++p) {
      const uint8_t code = block[p];
      if (code < kLowestFragment) {
        letters += 1;
      } else if (code < kEndMarker) {
        letters += static_cast<long>(
            std::strlen(kFragmentTable[code - kLowestFragment]));
      } else if (code == kEndMarker) {
        letters += (kForget & kForgetMarker) ? 1 : 0;
      } else if (!(kForget & kForgetCodeRule)) {
        return kMalformedEntry;
      }
    }
    if (letters > kMaxWordLength && !(kForget & kForgetLengthRule)) {
      return kMalformedEntry;
    }
    word_before = letters;
    last_start = start;
    stepped = true;
  }
  // A walk that steps over nothing stays where it began.
  if (!stepped) return position;
  length = static_cast<int>(word_before);
  last = last_start;
  return p;
}

struct Walk {
  std::vector<uint8_t> block;  // exactly the block, so a read past it shows
  uint16_t position;
  int kept;
  int length;
  uint8_t below;
};

struct Stepped {
  int32_t stop;
  int length;
  uint16_t last;
  bool operator==(const Stepped&) const = default;
};

Stepped step(Skip skip, const Walk& walk) {
  Stepped s{0, walk.length, 0xFFFF};
  s.stop = skip(walk.block.data(), static_cast<uint16_t>(walk.block.size()),
                walk.position, walk.kept, s.length, s.last, walk.below);
  return s;
}

std::string describe(const Walk& walk, const Stepped& got,
                     const Stepped& expected) {
  std::ostringstream text;
  text << "block of " << walk.block.size() << " from " << walk.position
       << " kept " << walk.kept << " length " << walk.length << " below "
       << int{walk.below} << ": stop " << got.stop << " length " << got.length
       << " last " << got.last << ", expected stop " << expected.stop
       << " length " << expected.length << " last " << expected.last
       << "; bytes from the walk's start:";
  for (size_t i = walk.position;
       i < walk.block.size() && i < walk.position + 48u; ++i) {
    text << ' ' << std::hex << int{walk.block[i]} << std::dec;
  }
  return text.str();
}

// The first walk on which skip and the reference disagree, described, or
// "" when they agree on every one. A refused walk is judged by its verdict
// alone.
std::string first_disagreement(Skip skip, Skip reference,
                               const std::vector<Walk>& walks) {
  for (const Walk& walk : walks) {
    const Stepped expected = step(reference, walk);
    const Stepped got = step(skip, walk);
    const bool same = expected.stop == kMalformedEntry
                          ? got.stop == kMalformedEntry
                          : got == expected;
    if (!same) return describe(walk, got, expected);
  }
  return "";
}

// Every way skip_entries is made in this build, the skip_entries that the
// walk calls first.
struct Variant {
  const char* name;
  Skip skip;
};
std::vector<Variant> variants() {
  std::vector<Variant> all = {{"skip_entries", &skip_entries},
                              {"bytewise", &skip_entries_bytewise}};
#if defined(__SSE2__)
  all.push_back({"sse2", &skip_entries_sse2});
#endif
#if DORVANT_SKIP_AVX2
  if (processor_has_avx2()) all.push_back({"avx2", &skip_entries_avx2});
#endif
  return all;
}

std::string coded(const std::string& before, const std::string& word) {
  uint8_t entry[kEncodedEntrySize];
  const uint16_t length = encode_entry(before.c_str(), word.c_str(), entry);
  return std::string(reinterpret_cast<const char*>(entry), length);
}

// A block of neighbouring words from begin on, every gap-th one, coded as
// the merge codes them; starts and letters receive each entry's start and
// the length of its word.
std::string real_block(const std::vector<std::string>& words, size_t begin,
                       size_t gap, size_t bytes, std::vector<uint16_t>& starts,
                       std::vector<int>& letters) {
  std::string block;
  std::string before = "???";
  for (size_t i = begin; i < words.size() && block.size() < bytes; i += gap) {
    starts.push_back(static_cast<uint16_t>(block.size()));
    letters.push_back(static_cast<int>(words[i].size()));
    block += coded(before, words[i]);
    before = words[i];
  }
  return block;
}

Walk walk_of(const std::string& bytes, uint16_t position, int kept,
             int length, uint8_t below) {
  return {std::vector<uint8_t>(bytes.begin(), bytes.end()), position, kept,
          length, below};
}

// Walks over real blocks from both word lists, from entries all over them,
// as the merge's search for a word makes them and with every kept up to
// the largest count.
std::vector<Walk> real_walks() {
  std::mt19937 random(29);
  std::vector<Walk> walks;
  for (const std::string& path :
       {testing::wamerican_word_list(), testing::common_word_list()}) {
    const std::vector<std::string> words = testing::storable_words(path);
    for (int round = 0; round < 60; ++round) {
      std::vector<uint16_t> starts;
      std::vector<int> letters;
      const std::string block =
          real_block(words, random() % (words.size() - 3000),
                     1 + random() % 3, 200 + random() % 3000, starts, letters);
      for (int from = 0; from < 40; ++from) {
        const size_t entry = 1 + random() % (starts.size() - 1);
        const int word_before = letters[entry - 1];
        const int kept = from % 4 == 0 ? static_cast<int>(random() % 39)
                                       : static_cast<int>(random() % 6);
        const uint8_t below = static_cast<uint8_t>(
            from % 3 == 0 ? 0 : from % 3 == 1 ? 255 : 'a' + random() % 27);
        walks.push_back(
            walk_of(block, starts[entry], kept, word_before, below));
      }
    }
  }
  return walks;
}

// The faults of the format, each made in a real entry: a count above the
// word before, a code from 0xE2 up, a word past 40 letters; and the marker
// 0xE1, which is no fault but no letter either.
enum class Damage { kPrefix, kCode, kLength, kMarker };

// A real block with one damage in the entry that covers offset at of the
// walk from start, or none where that entry cannot take it.
bool damage_block(std::string& block, const std::vector<uint16_t>& starts,
                  const std::vector<int>& letters, size_t from_entry,
                  uint16_t at, Damage damage, uint8_t code) {
  size_t entry = from_entry;
  while (entry + 1 < starts.size() && starts[entry + 1] <= at) ++entry;
  const uint16_t start = starts[entry];
  const uint16_t end =
      entry + 1 < starts.size() ? starts[entry + 1]
                                : static_cast<uint16_t>(block.size());
  switch (damage) {
    case Damage::kPrefix: {
      const int count = letters[entry - 1] + 1;
      if (count > kMaxPrefixCount) return false;
      block[start] = static_cast<char>(count);
      return true;
    }
    case Damage::kCode:
    case Damage::kMarker:
      // In place of the code at at, or after the count when at is one.
      if (end - start < 2) return false;
      block[std::max<uint16_t>(at, start + 1)] = static_cast<char>(code);
      return true;
    case Damage::kLength:
      // Groups of nine letters after the count, enough for 41.
      block.insert(start + 1u, std::string(5, '\x80'));
      return true;
  }
  return false;
}

// Every damage at every offset of the first 40 bytes of a walk, which
// covers each lane of the first chunks of 8, 16 and 32 bytes, and in the
// block's last entries, reached by walks that step over everything.
std::vector<Walk> damaged_walks() {
  std::mt19937 random(31);
  const std::vector<std::string> words =
      testing::storable_words(testing::wamerican_word_list());
  std::vector<Walk> walks;
  for (int round = 0; round < 24; ++round) {
    std::vector<uint16_t> starts;
    std::vector<int> letters;
    const std::string block =
        real_block(words, random() % (words.size() - 3000), 1 + random() % 2,
                   round % 2 == 0 ? 120 : 20 + random() % 40, starts, letters);
    const size_t from_entry = 1 + random() % std::min<size_t>(4, starts.size() - 1);
    const uint16_t from = starts[from_entry];
    for (const Damage damage :
         {Damage::kPrefix, Damage::kCode, Damage::kLength, Damage::kMarker}) {
      std::vector<uint16_t> places;
      for (uint16_t at = from; at < from + 40 && at < block.size(); ++at) {
        places.push_back(at);
      }
      places.push_back(static_cast<uint16_t>(block.size() - 1));
      for (const uint16_t at : places) {
        std::string damaged = block;
        const uint8_t code = damage == Damage::kMarker
                                 ? kEndMarker
                                 : static_cast<uint8_t>(0xE2 + random() % 30);
        if (!damage_block(damaged, starts, letters, from_entry, at, damage,
                          code)) {
          continue;
        }
        for (const int kept : {0, 1, 2}) {
          walks.push_back(walk_of(damaged, from, kept,
                                  letters[from_entry - 1], 255));
        }
        walks.push_back(walk_of(damaged, from, 0, letters[from_entry - 1],
                                static_cast<uint8_t>('a' + random() % 26)));
      }
    }
  }
  return walks;
}

// Random bytes, mostly of the kinds a block holds: counts, literals,
// fragment codes, now and then a byte from 0xE1 up; every length of block
// up to 80, every start, word before and kept.
std::vector<Walk> random_walks() {
  std::mt19937 random(37);
  std::vector<Walk> walks;
  for (int round = 0; round < 60000; ++round) {
    const size_t size = 1 + random() % 80;
    std::vector<uint8_t> block(size);
    const int high_count = 1 + static_cast<int>(random() % 39);
    for (uint8_t& byte : block) {
      const unsigned kind = random() % 16;
      byte = static_cast<uint8_t>(
          kind < 5    ? random() % high_count
          : kind < 10 ? 'a' + random() % 26
          : kind < 15 ? 0x80 + random() % 0x61
                      : random() % 256);
    }
    const auto position = static_cast<uint16_t>(random() % size);
    const int kept = static_cast<int>(random() % 12);
    const int length = round % 50 == 0 ? static_cast<int>(random() % 90) - 20
                                       : static_cast<int>(random() % 41);
    const auto below = static_cast<uint8_t>(random() % 4 == 0 ? 255 : random() % 128);
    walks.push_back({block, position, kept, length, below});
  }
  return walks;
}

TEST(SkipEntries, EveryWayAgreesWithThePlainReadingOfTheFormat) {
  const std::vector<std::vector<Walk>> cases = {real_walks(), damaged_walks(),
                                                random_walks()};
  const char* names[] = {"real blocks", "damaged blocks", "random bytes"};
  for (const Variant& variant : variants()) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::string(variant.name) + " on " + names[i]);
      EXPECT_EQ(first_disagreement(variant.skip, &reference_skip<kAllRules>,
                                   cases[i]),
                "");
    }
  }
}

// The cases are worth as much as the walks they tell apart: a walk that
// forgets any one rule of the format is caught by the damaged blocks, and
// every one of them by the random bytes; the real blocks, where every
// entry is well formed, tell none of them from the format.
TEST(SkipEntries, TheCasesCatchAWalkThatForgetsARule) {
  const std::vector<Walk> real = real_walks();
  const std::vector<Walk> damaged = damaged_walks();
  const std::vector<Walk> random = random_walks();
  const struct {
    const char* name;
    Skip wrong;
  } forgetful[] = {
      {"prefix rule", &reference_skip<kForgetPrefixRule>},
      {"code rule", &reference_skip<kForgetCodeRule>},
      {"length rule", &reference_skip<kForgetLengthRule>},
      {"marker", &reference_skip<kForgetMarker>},
  };
  for (const auto& walk : forgetful) {
    SCOPED_TRACE(walk.name);
    EXPECT_NE(first_disagreement(walk.wrong, &reference_skip<kAllRules>,
                                 damaged),
              "");
    EXPECT_NE(first_disagreement(walk.wrong, &reference_skip<kAllRules>,
                                 random),
              "");
    EXPECT_EQ(first_disagreement(walk.wrong, &reference_skip<kAllRules>, real),
              "");
  }
}

#if DORVANT_SKIP_AVX2
// The walk's own question to the processor gives the answer that the
// compiler's check gives, on whatever machine the tests run: a wrong "yes"
// would run instructions the processor lacks, a wrong "no" would leave the
// widest walk untried, by the run and by these tests.
TEST(SkipEntries, TheProcessorCheckAgreesWithTheCompilers) {
  __builtin_cpu_init();
  EXPECT_EQ(processor_has_avx2(), __builtin_cpu_supports("avx2") != 0);
}
#endif

}  // namespace
}  // namespace dorvant
