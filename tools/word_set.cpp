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

constexpr uint64_t kHashHalf = 0xFFFFFFFF00000000ull;
constexpr size_t kSortBuckets = 1 << 16;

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

  // The words go into the table in the order of their home slots, so that
  // the table is written front to back instead of at random: for a large
  // dictionary that halves the time to make it.
  struct Pending {
    uint64_t hash;
    uint32_t at;
  };
  std::vector<Pending> pending;
  pending.reserve(set.count_);
  for (size_t at = 0; at < set.letters_.size();
       at += 1 + static_cast<uint8_t>(set.letters_[at])) {
    pending.push_back(Pending{
        hash_of(set.letters_.data() + at + 1,
                static_cast<uint8_t>(set.letters_[at])),
        static_cast<uint32_t>(at)});
  }
  int shift = 0;
  while ((set.mask_ >> shift) >= kSortBuckets) ++shift;
  std::vector<uint32_t> bucket_start(kSortBuckets + 1, 0);
  for (const Pending& p : pending) {
    ++bucket_start[((p.hash & set.mask_) >> shift) + 1];
  }
  for (size_t b = 1; b <= kSortBuckets; ++b) {
    bucket_start[b] += bucket_start[b - 1];
  }
  std::vector<Pending> ordered(pending.size());
  for (const Pending& p : pending) {
    ordered[bucket_start[(p.hash & set.mask_) >> shift]++] = p;
  }

  for (const Pending& p : ordered) {
    const size_t length = static_cast<uint8_t>(set.letters_[p.at]);
    const size_t slot =
        set.find_slot(set.letters_.data() + p.at + 1, length, p.hash);
    if (set.slots_[slot] == 0) {
      set.slots_[slot] = (p.hash & kHashHalf) | (p.at + 1);
    } else {
      --set.count_;  // a repeat in a damaged dictionary
    }
  }
  return set;
}

size_t WordSet::find_slot(const char* word, size_t length,
                          uint64_t hash) const {
  const uint64_t half = hash & kHashHalf;
  size_t slot = hash & mask_;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask_) {
    if ((slots_[slot] & kHashHalf) != half) continue;
    const char* stored = letters_.data() + (slots_[slot] & ~kHashHalf) - 1;
    if (static_cast<uint8_t>(stored[0]) == length &&
        std::memcmp(stored + 1, word, length) == 0) {
      break;
    }
  }
  return slot;
}

bool WordSet::contains(std::string_view word) const {
  if (word.size() > 255 || slots_.empty()) return false;
  const uint64_t hash = hash_of(word.data(), word.size());
  return slots_[find_slot(word.data(), word.size(), hash)] != 0;
}

}  // namespace dorvant::kalder
