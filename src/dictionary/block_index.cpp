#include "dictionary/block_index.h"

#include <cstring>

namespace dorvant {

uint16_t word_key(const char* word) {
  static constexpr uint16_t kWeights[3] = {729, 27, 1};
  uint16_t key = 0;
  for (int i = 0; i < 3 && word[i] != '\0'; ++i) {
    int value = static_cast<unsigned char>(word[i]) - 96;
    key = static_cast<uint16_t>(key + value * kWeights[i]);
  }
  return key;
}

namespace {

// Whether the eight bytes at text are all ASCII letters; if so, stored
// takes them in lower case. Within ASCII, setting 0x20 makes every letter
// lower case and no other byte a letter; adding to each byte then carries
// into its own top bit alone.
bool eight_letters(const uint8_t* text, char* stored) {
  constexpr uint64_t kTopBits = 0x8080808080808080u;
  uint64_t bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  const uint64_t lower = bytes | 0x2020202020202020u;
  const uint64_t from_a = lower + 0x1F1F1F1F1F1F1F1Fu;  // top bit: 'a' or above
  const uint64_t past_z = lower + 0x0505050505050505u;  // top bit: above 'z'
  if (((bytes | ~from_a | past_z) & kTopBits) != 0) return false;
  std::memcpy(stored, &lower, sizeof lower);
  return true;
}

}  // namespace

bool stored_form(const uint8_t* text, size_t length, char* stored) {
  // Whole letters eight at a time, the last eight overlapping those before
  // them; the bytes from the first eight that are not all letters go one
  // by one, which finds the byte that ends the word or is an apostrophe.
  size_t i = 0;
  while (i + 8 <= length && eight_letters(text + i, stored + i)) i += 8;
  if (i < length && i + 8 > length && length >= 8 &&
      eight_letters(text + length - 8, stored + length - 8)) {
    i = length;
  }
  for (; i < length; ++i) {
    const uint8_t byte = text[i];
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
      stored[i] = static_cast<char>(byte | 0x20);
    } else if (byte == '\'') {
      stored[i] = i < 3 ? 'q' : '\'';
    } else {
      return false;
    }
  }
  stored[length] = '\0';
  return true;
}

bool is_stored_form(const char* word) {
  size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    const char c = word[i];
    if (!((c >= 'a' && c <= 'z') || (c == '\'' && i >= 3))) return false;
  }
  return i > 0;
}

int16_t find_block(const BlockIndex& index, uint16_t key) {
  int low = 0;
  int high = index.block_count - 1;
  while (low < high) {
    int mid = (low + high) / 2;
    if (index.block_keys[mid] < key) {
      low = mid + 1;
    } else if (index.block_keys[mid] > key) {
      high = mid - 1;
    } else {
      low = high = mid;
    }
  }
  int result = high;
  if (result >= 0 && index.block_keys[result] > key) --result;
  return static_cast<int16_t>(result);
}

namespace {

bool keys_ascend(const BlockIndex& index) {
  if (index.block_count < 0) return false;
  // No early exit: the loop is short and runs without branches.
  bool ascend = true;
  for (int b = 1; b < index.block_count; ++b) {
    ascend &= index.block_keys[b - 1] < index.block_keys[b];
  }
  return ascend;
}

}  // namespace

int16_t BlockFinder::find_further(uint16_t key) {
  if (walk_ == Walk::kNotYet) {
    walk_ = Walk::kUnknown;
  } else if (walk_ == Walk::kUnknown) {
    walk_ = keys_ascend(index_) ? Walk::kYes : Walk::kNo;
  }
  // With strictly ascending keys the block is the one b with keys[b] <= key
  // < keys[b + 1] (or b the last, or -1 before the first): the walk finds
  // the same block as the halving.
  constexpr int kMostSteps = 8;
  const uint16_t* keys = index_.block_keys;
  const int count = index_.block_count;
  int b = last_;
  bool walked = false;
  if (walk_ == Walk::kYes && (b < 0 || keys[b] <= key)) {
    for (int step = 0; step <= kMostSteps && !walked; ++step, ++b) {
      if (b + 1 >= count || key < keys[b + 1]) {
        last_ = static_cast<int16_t>(b);
        walked = true;
      }
    }
  }
  if (!walked) last_ = find_block(index_, key);
  // The keys of the same block are found at once from now on.
  if (walk_ == Walk::kYes && last_ >= 0) {
    low_ = keys[last_];
    high_ = last_ + 1 < count ? keys[last_ + 1] : uint32_t{1} << 16;
  } else {
    low_ = 1;
    high_ = 0;
  }
  return last_;
}

int32_t block_position(const BlockIndex& index, int16_t block) {
  int j = 0;
  while (j < index.wrap_count && j < kMaxWraps &&
         index.wrap_table[j] <= block) {
    ++j;
  }
  if (j == 0) j = 1;  // entry 0 is never above a block number
  int32_t segment = j - 1;
  return segment * kSegmentSize + index.stored_offsets[block];
}

void wrap_table_to_block_numbers(BlockIndex& index) {
  for (int s = 0; s < index.wrap_count && s < kMaxWraps; ++s) {
    index.wrap_table[s] =
        find_block(index, static_cast<uint16_t>(index.wrap_table[s]));
  }
}

void begin_offset_edits(BlockIndex& index) {
  for (int b = 0; b < kMaxBlocks; ++b) {
    index.working_offsets[b] = index.stored_offsets[b];
  }
}

void shift_offsets_after(BlockIndex& index, int16_t block, int16_t change) {
  // Only the blocks there are: commit_offsets reads no offset past them.
  for (int b = block + 1; b < index.block_count; ++b) {
    index.working_offsets[b] =
        static_cast<uint16_t>(index.working_offsets[b] + change);
  }
}

namespace {

// Moves the working offsets of the blocks from first up to end (no further
// than the blocks there are) by change.
void move_offsets(BlockIndex& index, int first, int end, uint16_t change) {
  const int last = end < index.block_count ? end : index.block_count;
  for (int b = first; b < last; ++b) {
    index.working_offsets[b] =
        static_cast<uint16_t>(index.working_offsets[b] + change);
  }
}

}  // namespace

void OffsetShifts::settle(int end) {
  move_offsets(index_, moved_, end, pending_);
  if (end > moved_) moved_ = end;
}

void OffsetShifts::move_up_to(int first, int16_t change) {
  if (first > moved_) {
    // The blocks up to this one are owed what came before, not this change.
    settle(first);
  } else {
    // A change behind blocks already moved: they take it at once.
    move_offsets(index_, first, moved_, static_cast<uint16_t>(change));
  }
}

void OffsetShifts::finish() {
  settle(index_.block_count);
  pending_ = 0;
}

void commit_offsets(BlockIndex& index) {
  for (int b = 0; b < index.block_count; ++b) {
    index.stored_offsets[b] = index.working_offsets[b];
  }
  index.wrap_table[0] = 0;
  int wraps = 1;
  for (int b = 1; b < index.block_count; ++b) {
    if (index.stored_offsets[b - 1] > index.stored_offsets[b]) {
      if (wraps < kMaxWraps) {
        index.wrap_table[wraps] = static_cast<int16_t>(index.block_keys[b]);
      }
      ++wraps;
    }
  }
  index.wrap_count = static_cast<int16_t>(wraps);
}

int32_t header_size(const BlockIndex& index) {
  return kHeaderFixedBytes + 4 * int32_t{index.block_count} +
         2 * int32_t{index.wrap_count};
}

}  // namespace dorvant
