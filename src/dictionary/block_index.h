// The block index: the dictionary header as held in memory for a run, and
// the operations on it: the key of a word, the block for a key, where a
// block begins in the source, and keeping block offsets right while edits
// make blocks longer or shorter.
//
// Positions are 16-bit offsets; the wrap table tells in which 64 KiB
// segment a block begins. From reading until commit_offsets the wrap table
// holds block numbers (entry s: first block of segment s); in the file, and
// after commit_offsets, it holds block keys.
#ifndef DORVANT_DICTIONARY_BLOCK_INDEX_H_
#define DORVANT_DICTIONARY_BLOCK_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "dictionary/limits.h"

namespace dorvant {

struct BlockIndex {
  int16_t block_count = 0;
  int16_t wrap_count = 0;
  uint16_t carried_word = 0;
  uint16_t block_keys[kMaxBlocks] = {};
  // One entry more than blocks: the entry after the last block stays 0.
  uint16_t stored_offsets[kMaxBlocks + 1] = {};
  uint16_t working_offsets[kMaxBlocks] = {};
  int16_t wrap_table[kMaxWraps] = {};
};

// The WordKey of a word: its first three bytes, less 96, weighted 729, 27
// and 1, summed modulo 65536. 729 for "a", 19682 for "zzz".
uint16_t word_key(const char* word);

// The stored form of the length bytes at text, into stored (length + 1
// bytes, NUL-terminated): ASCII letters in lower case, an apostrophe in the
// first three places as 'q', since a key is made of letters. Returns false
// at the first byte that is neither a letter nor an apostrophe; stored then
// holds the bytes before it, not terminated.
bool stored_form(const uint8_t* text, size_t length, char* stored);

// Whether a NUL-terminated word is its own stored form: not empty, lower-case
// letters, an apostrophe only from the fourth place on. Only such words have
// keys in the order of their letters.
bool is_stored_form(const char* word);

// The last block whose key is not above key, or -1 below the first block.
int16_t find_block(const BlockIndex& index, uint16_t key);

// find_block for keys that mostly come in ascending order, as the sorted
// records' do: each search walks on from the block found before, a few
// blocks at most, and halves the index only when the key went back or lies
// further on. It gives find_block's block for every key; an index whose
// keys do not ascend strictly is always halved, as find_block does. The
// first search halves, so that a single record never pays for the look at
// the keys that allows the walk.
class BlockFinder {
 public:
  explicit BlockFinder(const BlockIndex& index) : index_(index) {}
  int16_t find(uint16_t key) {
    // Most records fall in the block of the record before them.
    if (key >= low_ && key < high_) return last_;
    return find_further(key);
  }

 private:
  enum class Walk : uint8_t { kNotYet, kUnknown, kYes, kNo };
  int16_t find_further(uint16_t key);

  const BlockIndex& index_;
  Walk walk_ = Walk::kNotYet;
  int16_t last_ = -1;  // -1: before the first block
  // The keys of last_, from low_ up to before high_, once the walk is
  // known to be right; none before.
  uint32_t low_ = 1;
  uint32_t high_ = 0;
};

// The block's position in the source. Needs the block-number wrap table.
int32_t block_position(const BlockIndex& index, int16_t block);

// Turns a wrap table of keys, as read, into block numbers.
void wrap_table_to_block_numbers(BlockIndex& index);

void begin_offset_edits(BlockIndex& index);
// Moves the working offsets of every block after block by change bytes.
void shift_offsets_after(BlockIndex& index, int16_t block, int16_t change);

// shift_offsets_after for the many changes of a pass, without moving every
// later offset at each one: the blocks not yet reached keep one running
// shift, and each is moved once, when a change is made in or behind it or
// at finish. Any order of changes gives shift_offsets_after's offsets; in
// ascending order of blocks, as a merge makes them, every offset is
// written once. The working offsets are those of shift_offsets_after only
// after finish.
class OffsetShifts {
 public:
  explicit OffsetShifts(BlockIndex& index) : index_(index) {}
  // As shift_offsets_after(index, block, change).
  void shift_after(int16_t block, int16_t change) {
    // Most changes come from the block of the change before, whose later
    // blocks are all still owed.
    if (block + 1 != moved_) move_up_to(block + 1, change);
    pending_ = static_cast<uint16_t>(pending_ + change);
  }
  // Moves the blocks not yet moved by the shift they are owed.
  void finish();

 private:
  // Moves the blocks from moved_ up to end by pending_.
  void settle(int end);
  // Before a change that moves the blocks from first on: the blocks not
  // yet moved in front of first take what they are owed, and those from
  // first on that were moved already take the change at once.
  void move_up_to(int first, int16_t change);

  BlockIndex& index_;
  int moved_ = 0;         // the blocks before it carry every change so far
  uint16_t pending_ = 0;  // what the blocks from moved_ on are still owed
};
// Working offsets become the stored offsets; the wrap table is rebuilt in
// file form. The wrap count may come out larger than kMaxWraps: then the
// entries past the table are not stored, and the caller must refuse.
void commit_offsets(BlockIndex& index);

// Bytes of the header with the current counts.
int32_t header_size(const BlockIndex& index);

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_BLOCK_INDEX_H_
