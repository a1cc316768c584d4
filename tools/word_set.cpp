#include "word_set.h"

#include <cstring>

namespace dorvant::kalder {
namespace {

// A fast mix of up to 40 bytes, eight at a time.
uint64_t hash_of(const char* word, size_t length) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, word + i, 8);
    hash = (hash ^ chunk) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, word + i, length - i);
  // The finish spreads every input bit over the low bits that pick a slot.
  hash ^= tail;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

}  // namespace

WordSet WordSet::of_dictionary(const DictionaryFile& file) {
  WordSet set;
  set.letters_.reserve(file.bytes.size() * 3);
  WordBuffers words;
  for (int b = 0; b < file.index.block_count; ++b) {
    const int32_t malformed =
        walk_block(file, b, words, [&](const char* word, int32_t) {
          const size_t length = std::strlen(word);
          set.letters_.push_back(static_cast<char>(length));
          set.letters_.append(word, length);
          ++set.count_;
          return true;
        });
    if (malformed >= 0) words = WordBuffers{};
  }
  size_t slots = 16;
  while (slots < 2 * set.count_) slots *= 2;
  set.slots_.assign(slots, 0);
  set.mask_ = slots - 1;
  for (size_t at = 0; at < set.letters_.size();
       at += 1 + static_cast<uint8_t>(set.letters_[at])) {
    set.add_to_table(static_cast<uint32_t>(at));
  }
  return set;
}

void WordSet::add_to_table(uint32_t at) {
  const size_t length = static_cast<uint8_t>(letters_[at]);
  const char* word = letters_.data() + at + 1;
  if (contains(std::string_view(word, length))) {
    --count_;  // a repeat in a damaged dictionary
    return;
  }
  size_t slot = hash_of(word, length) & mask_;
  while (slots_[slot] != 0) slot = (slot + 1) & mask_;
  slots_[slot] = at + 1;
}

bool WordSet::contains(std::string_view word) const {
  if (word.size() > 255 || slots_.empty()) return false;
  for (size_t slot = hash_of(word.data(), word.size()) & mask_;
       slots_[slot] != 0; slot = (slot + 1) & mask_) {
    const char* stored = letters_.data() + slots_[slot] - 1;
    if (static_cast<uint8_t>(stored[0]) == word.size() &&
        std::memcmp(stored + 1, word.data(), word.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace dorvant::kalder
