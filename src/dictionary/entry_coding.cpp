// Decoding and encoding of block entries.
#include "dictionary/entry_coding.h"

#include <cstring>
#include <string>

#include "dictionary/limits.h"

namespace dorvant {

namespace {

constexpr uint8_t kLowestLiteral = 39;
constexpr uint8_t kLowestFragment = 0x80;
constexpr uint8_t kEndMarker = 0xE1;

int bounded_length(const char* word, int limit) {
  int n = 0;
  while (n < limit && word[n] != '\0') ++n;
  return n;
}

}  // namespace

constexpr const char* const kFragmentTable[kFragmentCount] = {
    "abilities", "ability", "phobia", "ities", "body", "naut", "olog", "able",
    "ally",      "ance",    "edge",   "ance",  "ancy", "ence", "ency", "hood",
    "less",      "like",    "logy",   "ment",  "ness", "ophy", "ship", "tion",
    "ace",       "act",     "age",    "ane",   "ant",  "ate",  "ent",  "ess",
    "ful",       "ian",     "ies",    "ine",   "ing",  "ion",  "ise",  "ish",
    "ism",       "ite",     "ity",    "ium",   "ive",  "ize",  "man",  "oid",
    "ome",       "ous",     "tic",    "tum",   "ure",  "way",  "al",   "am",
    "an",        "ar",      "ch",     "ck",    "de",   "ea",   "ed",   "ee",
    "en",        "er",      "es",     "ey",    "gh",   "ic",   "ie",   "in",
    "is",        "it",      "le",     "ll",    "ly",   "nd",   "ne",   "nn",
    "nt",        "on",      "oo",     "or",    "ph",   "re",   "ry",   "se",
    "sh",        "ss",      "te",     "th",    "tt",   "ty",   "um",   "un",
    "us",
};

namespace {

// Length of each group, worked out at compile time so the coder need not
// measure.
struct FragmentLengths {
  uint8_t length[kFragmentCount] = {};
};

constexpr FragmentLengths kFragmentLengths = [] {
  FragmentLengths lengths;
  for (int i = 0; i < kFragmentCount; ++i) {
    lengths.length[i] = static_cast<uint8_t>(
        std::char_traits<char>::length(kFragmentTable[i]));
  }
  return lengths;
}();

}  // namespace

int32_t decode_entry(WordBuffers& words, const uint8_t* block,
                     uint16_t block_length, uint16_t position) {
  if (position >= block_length) return kMalformedEntry;

  // The word is built aside so that a malformed entry leaves both words as
  // they were. It never holds more than 40 letters and the NUL.
  char decoded[kMaxWordLength + 1];
  int length = 0;
  uint16_t p = position;
  if (block[p] < kLowestLiteral) {
    const int shared = block[p];
    if (shared > bounded_length(words.current_word, kCurrentWordSize - 1)) {
      return kMalformedEntry;
    }
    std::memcpy(decoded, words.current_word, static_cast<size_t>(shared));
    length = shared;
    ++p;
  }

  while (p < block_length) {
    const uint8_t byte = block[p];
    if (byte < kLowestLiteral) break;
    if (byte < kLowestFragment) {
      if (length >= kMaxWordLength) return kMalformedEntry;
      decoded[length++] = static_cast<char>(byte);
    } else if (byte < kEndMarker) {
      const int group = byte - kLowestFragment;
      const int group_length = kFragmentLengths.length[group];
      if (length + group_length > kMaxWordLength) return kMalformedEntry;
      std::memcpy(decoded + length, kFragmentTable[group],
                  static_cast<size_t>(group_length));
      length += group_length;
    } else if (byte > kEndMarker) {
      return kMalformedEntry;
    }
    ++p;
  }
  decoded[length] = '\0';

  // current_word may hold a typed line longer than previous_word before
  // the first decode of a run; only what fits is carried over.
  const int carried = bounded_length(words.current_word, kPreviousWordSize - 1);
  std::memcpy(words.previous_word, words.current_word,
              static_cast<size_t>(carried));
  words.previous_word[carried] = '\0';
  std::memcpy(words.current_word, decoded, static_cast<size_t>(length + 1));
  return static_cast<int32_t>(p - position);
}

uint16_t encode_entry(const char* before, const char* word, uint8_t* encoded) {
  const int word_length = bounded_length(word, kMaxWordLength);
  int shared = 0;
  while (shared < word_length && before[shared] != '\0' &&
         before[shared] == word[shared]) {
    ++shared;
  }
  // A count above 38 would read back as a literal. Sharing fewer letters
  // than possible still decodes to the same word.
  if (shared > kMaxPrefixCount) shared = kMaxPrefixCount;

  const FragmentLengths& lengths = kFragmentLengths;
  uint16_t out = 0;
  encoded[out++] = static_cast<uint8_t>(shared);
  int i = shared;
  while (i < word_length) {
    int taken = -1;
    for (int group = 0; group < kFragmentCount; ++group) {
      const int group_length = lengths.length[group];
      if (i + group_length > word_length) continue;
      if (std::memcmp(word + i, kFragmentTable[group],
                      static_cast<size_t>(group_length)) == 0) {
        taken = group;
        break;
      }
    }
    if (taken >= 0) {
      encoded[out++] = static_cast<uint8_t>(kLowestFragment + taken);
      i += lengths.length[taken];
    } else {
      encoded[out++] = static_cast<uint8_t>(word[i]);
      ++i;
    }
  }
  encoded[out] = 0;
  return out;
}

}  // namespace dorvant
