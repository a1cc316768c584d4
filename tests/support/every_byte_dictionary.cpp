#include "support/every_byte_dictionary.h"

#include <algorithm>
#include <set>

#include "dictionary/coding.h"
#include "dictionary/entry_coding.h"
#include "dictionary/limits.h"
#include "dictionary_builder.h"

namespace dorvant::testing {
namespace {

constexpr int32_t kLastBlockStart = kSegmentSize - 1;
// Words of a filler group: each group codes to more than the builder's
// 2048-byte fill, so that it is a block of its own.
constexpr int kFillerWords = 700;
// Letters that begin no letter group, so that each stays a literal.
constexpr char kLoneLetters[] = "jkqvxz";

// The words of the first block, which holds several keys: neighbours that
// share 2, 1 and 0 letters, an apostrophe as a literal, prefix counts 3 to
// 38, and each letter group coded once.
std::vector<std::string> first_block_words() {
  std::vector<std::string> words{"baba", "baca", "bbca", "caba", "caba's"};
  // "dd" and k a's and "b", longest first: each shares all but its "b"
  // with the one before, 38 letters down to 3.
  for (int k = 37; k >= 1; --k)
    words.push_back("dd" + std::string(k, 'a') + "b");
  // "kxz", three lone letters that tell the words apart, and group i: the
  // rest after the shared letters is the lone letters, then group i whole,
  // which no group before it in the table can cover (none is longer than
  // what is left, and only 0x8B repeats an earlier one, 0x89).
  int sep = 0;
  for (int i = 0; i < kFragmentCount; ++i) {
    if (i == 0x8B - kLowestFragment) continue;
    std::string word = "kxz";
    word += kLoneLetters[sep / 36];
    word += kLoneLetters[sep / 6 % 6];
    word += kLoneLetters[sep % 6];
    word += kFragmentTable[i];
    words.push_back(word);
    ++sep;
  }
  return words;
}

std::string filler_prefix(int group) {
  return std::string{'m', static_cast<char>('a' + group / 25),
                     static_cast<char>('a' + group % 25)};
}

// Word n of a filler group: its prefix, four letters counting n in base 25
// from "aaaa", and "b".
std::string filler_word(const std::string& prefix, int n) {
  std::string digits(4, 'a');
  for (int v = n, i = 3; i >= 0; --i, v /= 25) {
    digits[static_cast<size_t>(i)] = static_cast<char>('a' + v % 25);
  }
  return prefix + digits + "b";
}

// The last filler group's last word, after all its others: "zzzz" and pad
// j's, 5 + pad bytes coded.
std::string pad_word(const std::string& prefix, int pad) {
  return prefix + "zzzz" + std::string(static_cast<size_t>(pad), 'j');
}

struct Shape {
  int full_groups = 0;  // of kFillerWords words
  int last_words = 0;   // in the last filler group
  int pad = -1;         // pad j's of its last word; -1 for no such word
};

std::vector<std::string> words_of(const Shape& shape) {
  std::vector<std::string> words = first_block_words();
  for (int g = 0; g <= shape.full_groups; ++g) {
    const std::string prefix = filler_prefix(g);
    const int count = g < shape.full_groups ? kFillerWords : shape.last_words;
    for (int n = 0; n < count; ++n) words.push_back(filler_word(prefix, n));
    if (g == shape.full_groups && shape.pad >= 0) {
      words.push_back(pad_word(prefix, shape.pad));
    }
  }
  // The last block: one word of every letter but z, plain at a block's start.
  words.push_back("zzzabcdefghijklmnopqrstuvwxy");
  return words;
}

int32_t last_start(const std::string& image) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  const int n = get_fixed16(bytes);
  return get_fixed16(bytes + kHeaderFixedBytes + 2 * n + 2 * (n - 1));
}

bool build(const std::vector<std::string>& words, std::string& image,
           std::string* problem) {
  std::vector<uint8_t> bytes;
  if (!kalder::build_image(words, kalder::kDefaultBlockBytes, bytes, problem)) {
    return false;
  }
  image.assign(bytes.begin(), bytes.end());
  return true;
}

EveryByteDictionary make() {
  EveryByteDictionary made;
  // Whole filler groups until the next would pass the mark, then words of
  // one more group until the pad word's 5 to 38 bytes close the gap.
  Shape shape;
  shape.last_words = kFillerWords;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (!build(words_of(shape), made.dictionary, &made.problem)) return made;
    const int32_t gap = kLastBlockStart - last_start(made.dictionary);
    if (gap >= 5 && gap <= 38) {
      shape.pad = gap - 5;
      break;
    }
    if (gap > 4 * kFillerWords) {
      ++shape.full_groups;
    } else {
      // A filler word codes to 3 bytes or a few more.
      shape.last_words += gap > 38 ? std::max(1, (gap - 20) / 4) : -4;
    }
  }
  made.words = words_of(shape);
  if (shape.pad < 0 || !build(made.words, made.dictionary, &made.problem)) {
    if (made.problem.empty()) made.problem = "no layout reaches the mark";
    return made;
  }
  made.last_block_start = last_start(made.dictionary);
  if (made.last_block_start != kLastBlockStart) {
    made.problem =
        "the last block begins at " + std::to_string(made.last_block_start);
    return made;
  }

  // Into the first block, a word of a key it holds; into the last filler
  // group, before its pad word, two 27-letter words that share 26 letters
  // (a prefix count of 0x1A); out of the first filler group, a word.
  const std::string last_prefix = filler_prefix(shape.full_groups);
  const std::vector<std::string> added{
      "bacb", last_prefix + std::string(23, 'y') + "a",
      last_prefix + std::string(23, 'y') + "b"};
  const std::string deleted = filler_word(filler_prefix(0), kFillerWords / 2);
  std::set<std::string> after(made.words.begin(), made.words.end());
  for (const std::string& word : added) {
    made.list += "A " + word + "\n";
    after.insert(word);
  }
  made.list += "D " + deleted + "\n";
  after.erase(deleted);
  made.words_after.assign(after.begin(), after.end());
  return made;
}

}  // namespace

const EveryByteDictionary& every_byte_dictionary() {
  static const EveryByteDictionary made = make();
  return made;
}

bool coding_writes(uint8_t value) {
  if (value <= kMaxPrefixCount) return true;
  if (value == '\'' || (value >= 'a' && value <= 'z')) return true;
  return value >= kLowestFragment && value < kEndMarker && value != 0x8B;
}

}  // namespace dorvant::testing
