// Words of the dictionary's alphabet (a to z and the apostrophe, 1 to 40
// letters, neighbours sharing at most 38) made from arbitrary bytes, coded
// into one block each after the word before, and decoded back: every word
// and entry length must come back, and the entries must keep to the format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/entry_coding.h"
#include "dictionary/limits.h"
#include "fuzz_check.h"

using namespace dorvant;

namespace {

constexpr uint8_t kHighestFragment = kEndMarker - 1;

size_t shared_prefix(const std::string& a, const std::string& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Each byte picks a letter, the apostrophe, or the end of a word.
std::vector<std::string> words_of(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i <= size; ++i) {
    const int pick = i < size ? data[i] % 28 : 27;
    if (pick < 26 && word.size() < kMaxWordLength) {
      word.push_back(static_cast<char>('a' + pick));
    } else if (pick == 26 && word.size() < kMaxWordLength) {
      word.push_back('\'');
    } else if (pick == 27 && !word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<std::string> kept;
  for (const std::string& w : words) {
    if (kept.empty() || shared_prefix(kept.back(), w) <= kMaxPrefixCount) {
      kept.push_back(w);
    }
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> words = words_of(data, size);
  if (words.empty()) return 0;

  std::vector<uint8_t> block;
  std::vector<uint16_t> lengths;
  std::string before;
  for (const std::string& word : words) {
    uint8_t encoded[kEncodedEntrySize];
    std::memset(encoded, 0xFF, sizeof encoded);
    const uint16_t length = encode_entry(before.c_str(), word.c_str(), encoded);
    FUZZ_CHECK(length >= 2 && length < kEncodedEntrySize && encoded[length] == 0,
               "'%s' after '%s': length %u", word.c_str(), before.c_str(), length);
    FUZZ_CHECK(encoded[0] == shared_prefix(before, word),
               "'%s' after '%s': prefix count %u", word.c_str(), before.c_str(),
               encoded[0]);
    for (uint16_t i = 1; i < length; ++i) {
      FUZZ_CHECK(encoded[i] >= kLowestLiteral && encoded[i] <= kHighestFragment &&
                     encoded[i] != 0x8B,
                 "'%s': byte %u", word.c_str(), encoded[i]);
    }
    if (block.size() + length > kBufferSize) break;
    block.insert(block.end(), encoded, encoded + length);
    lengths.push_back(length);
    before = word;
  }

  // The block exactly as long as its entries, so a read past it is caught.
  std::vector<uint8_t> exact(block);
  WordBuffers buffers;
  uint16_t position = 0;
  std::string previous;
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int32_t length = decode_entry(buffers, exact.data(),
                                        static_cast<uint16_t>(exact.size()), position);
    FUZZ_CHECK(length == lengths[i], "entry %zu: length %d, coded %u", i, length,
               lengths[i]);
    FUZZ_CHECK(words[i] == buffers.current_word, "entry %zu: '%s', coded '%s'", i,
               buffers.current_word, words[i].c_str());
    FUZZ_CHECK(previous == buffers.previous_word, "entry %zu: previous '%s'", i,
               buffers.previous_word);
    previous = words[i];
    position = static_cast<uint16_t>(position + length);
  }
  FUZZ_CHECK(position == exact.size(), "block of %zu decoded to %u", exact.size(),
             position);
  return 0;
}
