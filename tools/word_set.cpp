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
// In a word's first byte in the letters, beside its length (at most 40).
constexpr uint8_t kInOwnBlock = 0x80;
constexpr uint8_t kLengthBits = 0x7F;

size_t length_at(const WordSet::Letters& letters, size_t at) {
  return static_cast<uint8_t>(letters[at]) & kLengthBits;
}

// A word on its way into the table.
struct Pending {
  uint64_t hash;
  uint32_t at;  // in the letters
};

// The words in the order of their home slots (hash & mask), by a counting
// sort on the slot's top bits, so that the table is written front to back
// instead of at random: for a large dictionary that halves the time to
// make it.
std::vector<Pending> in_home_slot_order(const std::vector<Pending>& pending,
                                        size_t mask) {
  int shift = 0;
  while ((mask >> shift) >= kSortBuckets) ++shift;
  std::vector<uint32_t> bucket_start(kSortBuckets + 1, 0);
  for (const Pending& p : pending) {
    ++bucket_start[((p.hash & mask) >> shift) + 1];
  }
  for (size_t b = 1; b <= kSortBuckets; ++b) {
    bucket_start[b] += bucket_start[b - 1];
  }
  std::vector<Pending> ordered(pending.size());
  for (const Pending& p : pending) {
    ordered[bucket_start[(p.hash & mask) >> shift]++] = p;
  }
  return ordered;
}

}  // namespace

WordSet WordSet::of_dictionary(const DictionaryFile& file) {
  WordSet set;
  set.letters_.reserve(file.bytes.size() * 3);
  const BlockIndex& index = file.index;
  for (int b = 0; b < index.block_count; ++b) {
    // The keys that find_block gives this block: the checked layout's keys
    // ascend, so they are those from its key up to the next block's.
    const uint32_t low = index.block_keys[b];
    const uint32_t high =
        b + 1 < index.block_count ? index.block_keys[b + 1] : 65536u;
    WordBuffers words;
    walk_block(file, b, words, [&](const char* word, int32_t) {
      const size_t length = std::strlen(word);
      const uint32_t key = word_key(word);
      const bool own = key >= low && key < high;
      set.letters_.push_back(
          static_cast<char>(length | (own ? kInOwnBlock : 0)));
      set.letters_.append(word, length);
      ++set.count_;
      return true;
    });
  }
  size_t slots = 16;
  while (slots < 2 * set.count_) slots *= 2;
  set.slots_.assign(slots, 0);
  set.mask_ = slots - 1;

  std::vector<Pending> pending;
  pending.reserve(set.count_);
  for (size_t at = 0; at < set.letters_.size();
       at += 1 + length_at(set.letters_, at)) {
    pending.push_back(Pending{
        hash_of(set.letters_.data() + at + 1, length_at(set.letters_, at)),
        static_cast<uint32_t>(at)});
  }
  const std::vector<Pending> ordered =
      in_home_slot_order(pending, set.mask_);
  for (const Pending& p : ordered) {
    const size_t length = length_at(set.letters_, p.at);
    const size_t slot =
        set.find_slot(set.letters_.data() + p.at + 1, length, p.hash);
    if (set.slots_[slot] == 0) {
      set.slots_[slot] = (p.hash & kHashHalf) | (p.at + 1);
      continue;
    }
    // A repeat in a damaged dictionary: the word is in its block if one of
    // its copies is.
    --set.count_;
    const size_t first = (set.slots_[slot] & ~kHashHalf) - 1;
    set.letters_[first] = static_cast<char>(
        static_cast<uint8_t>(set.letters_[first]) |
        (static_cast<uint8_t>(set.letters_[p.at]) & kInOwnBlock));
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
    if ((static_cast<uint8_t>(stored[0]) & kLengthBits) == length &&
        std::memcmp(stored + 1, word, length) == 0) {
      break;
    }
  }
  return slot;
}

uint64_t WordSet::fetch_slot(std::string_view word) const {
  if (slots_.empty()) return 0;
  const uint64_t hash = hash_of(word.data(), word.size());
  __builtin_prefetch(&slots_[hash & mask_]);
  return hash;
}

void WordSet::fetch_letters(uint64_t hash) const {
  if (slots_.empty()) return;
  const uint64_t slot = slots_[hash & mask_];
  if (slot != 0 && (slot & kHashHalf) == (hash & kHashHalf)) {
    __builtin_prefetch(letters_.data() + (slot & ~kHashHalf) - 1);
  }
}

Placed WordSet::find(std::string_view word) const {
  if (word.size() > kLengthBits || slots_.empty()) return Placed::kNowhere;
  const uint64_t hash = hash_of(word.data(), word.size());
  const uint64_t slot = slots_[find_slot(word.data(), word.size(), hash)];
  if (slot == 0) return Placed::kNowhere;
  const uint8_t first =
      static_cast<uint8_t>(letters_[(slot & ~kHashHalf) - 1]);
  return (first & kInOwnBlock) != 0 ? Placed::kInItsBlock : Placed::kElsewhere;
}

}  // namespace dorvant::kalder
