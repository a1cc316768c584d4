/*
 * Checks the block index: from a word to its stored form and key, from a key to its block, and
 * from a block to its position in the dictionary. Fast lookups and running shifts are compared
 * with slower, plainer ways of getting the same answer, on fixed tables and on seeded random
 * input. Offsets are kept in 16 bits, so positions from 65536 on need the wrap table. Its entries
 * start as keys, become block numbers for position lookups, and are keys again once offset edits
 * are committed.
 */
#include "dictionary/block_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <random>
#include <vector>

namespace dorvant {
namespace {

// Nothing here checks the size, so callers keep to at most kMaxBlocks keys. Offsets and the wrap
// table are left for the test to fill.
BlockIndex index_with_keys(const std::vector<uint16_t>& keys) {
  BlockIndex index;
  index.block_count = static_cast<int16_t>(keys.size());
  for (size_t b = 0; b < keys.size(); ++b) index.block_keys[b] = keys[b];
  return index;
}

// Letters count a = 1 to z = 26, and a missing letter counts 0: "cat" is 3 * 729 + 1 * 27 + 20 =
// 2234, and "be" is 2 * 729 + 5 * 27 = 1593. Letters after the third change nothing, so "zzzz"
// shares the key of "zzz".
TEST(WordKey, FirstThreeLettersInBase27) {
  struct Case { const char* word; uint16_t key; } cases[] = {
      {"", 0}, {"a", 729}, {"be", 1593}, {"cat", 2234}, {"zzz", 19682},
      {"zzzz", 19682}, {"zzy", 19681}, {"oqclock", 11397}};
  for (const Case& c : cases) EXPECT_EQ(word_key(c.word), c.key) << c.word;
}

// The sum is -41553, which becomes 23983 in 16 bits.
TEST(WordKey, BytesBelow96WrapModulo65536) {
  // An apostrophe (39) adds (39 - 96) * 729, which wraps below zero.
  EXPECT_EQ(word_key("'"), static_cast<uint16_t>((39 - 96) * 729));
}

// A key below the first block gives -1, and one above the last gives the last block. With repeats
// the answer depends on where the halving starts: over four keys the first middle is (0 + 3) / 2 =
// 1, over five it is 2.
TEST(FindBlock, LastBlockWhoseKeyIsNotAbove) {
  struct Case { std::vector<uint16_t> keys; uint16_t key; int16_t block; } cases[] = {
      {{729, 2234, 5000}, 2234, 1},
      {{729, 2234, 5000}, 3000, 1},
      {{729, 2234, 5000}, 729, 0},
      {{729, 2234, 5000}, 19682, 2},
      {{729, 2234, 5000}, 700, -1},
      {{729}, 700, -1},
      {{729}, 20000, 0},
      // Where keys repeat, the first equal key that the halving meets decides.
      {{10, 20, 20, 30}, 20, 1},
      {{10, 20, 20, 20, 30}, 20, 2},
      {{20, 20}, 20, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_block(index_with_keys(c.keys), c.key), c.block)
        << "key " << c.key << " over " << c.keys.size() << " blocks";
  }
}

// The stored form by the rule, one byte at a time: false at the first byte
// that is neither an ASCII letter nor an apostrophe.
bool stored_by_rule(const std::string& text, std::string* stored) {
  stored->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    // std::isalpha is undefined for negative values other than EOF, which a plain char above 127
    // can be.
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // The second test keeps out bytes from 128 up, which some locales count as letters.
    if (std::isalpha(byte) && byte < 0x80) {
      *stored += static_cast<char>(std::tolower(byte));
    } else if (byte == '\'') {
      *stored += i < 3 ? 'q' : '\'';
    } else {
      // What was stored before this byte stays in *stored, and the caller compares that part too.
      return false;
    }
  }
  return true;
}

TEST(StoredForm, EveryByteAtEveryPlaceAsTheRuleSays) {
  // The first 30 characters are all letters, so the byte put in at "at" alone decides whether the
  // word is valid.
  const std::string letters = "aBcdEfghIjklmNopqrstuvwXyzAZaz'x";
  for (size_t length = 1; length <= 30; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text = letters.substr(0, length);
        text[at] = static_cast<char>(byte);
        std::string expected;
        const bool valid = stored_by_rule(text, &expected);
        // One byte more than the word leaves room for the ending zero, and the '#' filling shows
        // whether that zero was really written.
        std::string stored(length + 1, '#');
        ASSERT_EQ(stored_form(reinterpret_cast<const uint8_t*>(text.data()),
                              length, stored.data()),
                  valid)
            << "byte " << byte << " at " << at << " of " << length;
        // A word refused keeps the bytes before the one that ends it.
        ASSERT_EQ(stored.substr(0, expected.size()), expected)
            << "byte " << byte << " at " << at << " of " << length;
        if (valid) {
          ASSERT_EQ(stored[length], '\0');
        }
      }
    }
  }
}

// The last block whose key is not above key, or -1: find_block's meaning on
// strictly ascending keys, by a plain look at every block.
int16_t last_block_not_above(const std::vector<uint16_t>& keys, uint16_t key) {
  int16_t found = -1;
  for (size_t b = 0; b < keys.size(); ++b) {
    // There is no early exit: a later key that is also not above replaces the earlier find, so
    // with repeated keys this gives the last of them.
    if (keys[b] <= key) found = static_cast<int16_t>(b);
  }
  return found;
}

// Keys as the records bring them (ascending, repeated, some before the
// first block and past the last) and keys in no order, which go back.
std::vector<uint16_t> record_keys(std::mt19937& random,
                                  const std::vector<uint16_t>& blocks,
                                  bool ascending) {
  std::vector<uint16_t> keys;
  const int count = std::uniform_int_distribution<int>(1, 500)(random);
  for (int i = 0; i < count; ++i) {
    switch (random() % 4) {
      case 0:
        // Without blocks the modulo below would divide by zero, so this case then falls through to
        // a small key.
        if (!blocks.empty()) {
          const uint16_t at = blocks[random() % blocks.size()];
          // Either the block's own key or one less, the two sides of the boundary where the answer
          // changes.
          keys.push_back(static_cast<uint16_t>(at - random() % 2));
          break;
        }
        [[fallthrough]];
      case 1:
        // The caller's first block key is at least 700, so these keys lie before every block and
        // must give -1.
        keys.push_back(static_cast<uint16_t>(random() % 700));
        break;
      default:
        keys.push_back(static_cast<uint16_t>(random()));
    }
  }
  if (ascending) std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(BlockFinder, GivesTheBlockOfAPlainLookForEveryKey) {
  std::mt19937 random(24);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // From no block to the most, the keys spread or packed close together.
    const int count = round < 4 ? round : static_cast<int>(random() % (kMaxBlocks + 1));
    // Gaps between neighbouring keys run from 1 to 3 or from 1 to 100.
    const int spread = round % 3 == 0 ? 3 : 100;
    std::vector<uint16_t> blocks;
    uint16_t key = static_cast<uint16_t>(700 + random() % 60);
    // Stopping at 65000 keeps the next key, at most 100 higher, within 16 bits, so the keys ascend
    // strictly as last_block_not_above needs.
    for (int b = 0; b < count && key < 65000; ++b) {
      blocks.push_back(key);
      key = static_cast<uint16_t>(key + 1 + random() % spread);
    }
    const BlockIndex index = index_with_keys(blocks);
    // One finder serves all the keys of a round, so anything it carries from one lookup to the
    // next is tested as well.
    BlockFinder finder(index);
    for (uint16_t k : record_keys(random, blocks, round % 4 != 1)) {
      const int16_t expected = last_block_not_above(blocks, k);
      ASSERT_EQ(find_block(index, k), expected) << "key " << k;
      ASSERT_EQ(finder.find(k), expected) << "key " << k;
    }
  }
}

// The yardstick here is find_block and not the plain look, because the two differ on such tables:
// for key 20 over {10, 20, 20, 30} find_block gives 1, the plain look 2.
TEST(BlockFinder, KeysThatDoNotAscendGiveFindBlocksBlock) {
  const std::vector<uint16_t> cases[] = {
      {10, 20, 20, 30}, {10, 20, 20, 20, 30}, {20, 20}, {50, 10, 60},
      {900, 800, 700, 600}, {729, 729, 729, 2000, 1999, 5000}};
  for (const std::vector<uint16_t>& blocks : cases) {
    const BlockIndex index = index_with_keys(blocks);
    BlockFinder finder(index);
    std::vector<uint16_t> keys;
    for (uint16_t k : blocks) {
      keys.insert(keys.end(), {static_cast<uint16_t>(k - 1), k, static_cast<uint16_t>(k + 1)});
    }
    std::sort(keys.begin(), keys.end());
    // Added after the sort, so the finder must go from the highest key back to 0 and then jump to
    // the very top.
    keys.push_back(0);
    keys.push_back(65535);
    for (uint16_t k : keys) {
      ASSERT_EQ(finder.find(k), find_block(index, k))
          << "key " << k << " over " << blocks.size() << " blocks";
    }
  }
}

// Blocks 40, 41 and 42 begin at 62000, 75000 and 88000; block 41 is the
// first of segment 1.
BlockIndex segment_example() {
  std::vector<uint16_t> keys;
  for (int b = 0; b < 43; ++b) keys.push_back(static_cast<uint16_t>(700 + 10 * b));
  BlockIndex index = index_with_keys(keys);
  for (int b = 0; b < 40; ++b) index.stored_offsets[b] = static_cast<uint16_t>(200 + 1000 * b);
  index.stored_offsets[40] = 62000;
  // Only the low 16 bits are stored: 9464 for 75000 and 22464 for 88000.
  index.stored_offsets[41] = 75000 - 65536;
  index.stored_offsets[42] = 88000 - 65536;
  index.wrap_count = 2;
  index.wrap_table[0] = 0;
  // The entry for segment 1 is the key of its first block, 700 + 10 * 41 = 1110, until
  // wrap_table_to_block_numbers turns it into 41.
  index.wrap_table[1] = static_cast<int16_t>(keys[41]);
  return index;
}

TEST(BlockPosition, AcrossSegments) {
  // Entry 0 holds key 0, which lies before a first block of key 700 and so becomes -1, but finds
  // block 0 when that block's key is 0. Positions must come out the same either way.
  for (uint16_t first_key : {uint16_t{700}, uint16_t{0}}) {
    BlockIndex index = segment_example();
    index.block_keys[0] = first_key;
    // This has to run before block_position, which is tested here on block numbers and not on
    // keys.
    wrap_table_to_block_numbers(index);
    EXPECT_EQ(index.wrap_table[0], first_key == 0 ? 0 : -1);
    EXPECT_EQ(index.wrap_table[1], 41);
    EXPECT_EQ(block_position(index, 40), 62000);
    EXPECT_EQ(block_position(index, 41), 75000);
    EXPECT_EQ(block_position(index, 42), 88000);
    EXPECT_EQ(block_position(index, 0), 200);
  }
}

TEST(CommitOffsets, UneditedOffsetsRebuildTheWrapTable) {
  BlockIndex index = segment_example();
  // Copied while the wrap table still holds keys, the form that commit_offsets has to bring back.
  // Entry 0 has become -1 by then and must return to 0.
  BlockIndex original = index;
  wrap_table_to_block_numbers(index);
  begin_offset_edits(index);
  commit_offsets(index);
  EXPECT_EQ(index.wrap_count, original.wrap_count);
  EXPECT_EQ(index.wrap_table[0], 0);
  EXPECT_EQ(index.wrap_table[1], original.wrap_table[1]);
  for (int b = 0; b < 43; ++b) EXPECT_EQ(index.stored_offsets[b], original.stored_offsets[b]);
}

// The offset falls from 60000 to 0, and that drop must open a new segment whose entry is block 2's
// key, 3000.
TEST(CommitOffsets, BlockAtExactly65536StartsSegmentOne) {
  BlockIndex index = index_with_keys({729, 2000, 3000});
  index.wrap_count = 1;
  begin_offset_edits(index);
  index.working_offsets[0] = 14;
  index.working_offsets[1] = 60000;
  index.working_offsets[2] = 0;  // position 65536
  commit_offsets(index);
  EXPECT_EQ(index.wrap_count, 2);
  EXPECT_EQ(index.wrap_table[1], 3000);
}

TEST(OffsetEdits, ShiftMovesOnlyLaterBlocks) {
  BlockIndex index = index_with_keys({729, 2000, 3000});
  index.stored_offsets[0] = 18;
  index.stored_offsets[1] = 100;
  index.stored_offsets[2] = 65000;
  index.stored_offsets[599] = 0;
  begin_offset_edits(index);
  shift_offsets_after(index, 0, 7);
  EXPECT_EQ(index.working_offsets[0], 18);
  EXPECT_EQ(index.working_offsets[1], 107);
  EXPECT_EQ(index.working_offsets[2], 65007);
  shift_offsets_after(index, 1, 600);  // carries block 2 into segment 1
  // 65607 leaves 71 in 16 bits. That is below block 1's 107, so the commit at the end counts two
  // segments.
  EXPECT_EQ(index.working_offsets[2], (65007 + 600) % 65536);
  shift_offsets_after(index, 2, -5);  // the last block: no block moves
  EXPECT_EQ(index.working_offsets[2], (65007 + 600) % 65536);
  EXPECT_EQ(index.working_offsets[1], 107);
  commit_offsets(index);
  EXPECT_EQ(index.wrap_count, 2);
}

// The running shift against moving every later offset at each change: on
// a table of passes whose edits grow and shrink blocks (first, last, past
// the last, several in one block, carried past a segment boundary), then
// on random passes over 1 to 600 blocks, ascending as a merge goes and in
// any order. The offsets past the blocks there are must stay untouched.
TEST(OffsetEdits, RunningShiftEndsWhereShiftingAtEachChangeEnds) {
  using Changes = std::vector<std::pair<int16_t, int16_t>>;
  struct Case {
    const char* name;
    int blocks;
    Changes changes;
  };
  std::vector<Case> cases = {
      {"none", 5, {}},
      {"one block, its own edits move nothing", 1, {{0, 40}, {0, -3}}},
      {"first block grows", 4, {{0, 12}}},
      {"grow then shrink in one block", 4, {{1, 30}, {1, -45}, {1, 2}}},
      {"blocks skipped between edits", 9, {{0, 5}, {3, -7}, {3, 9}, {7, 11}}},
      {"last block and past it", 6, {{2, 4}, {5, 100}, {8, 3}}},
      {"carried past 65536", 3, {{0, 32000}, {1, 32000}, {1, 32000}}},
      {"back to an earlier block", 8, {{5, 10}, {2, -4}, {6, 1}, {0, 3}}},
      {"before the first block", 4, {{-1, 9}, {1, 2}}},
  };
  std::mt19937 random(41);
  for (int blocks : {1, 2, 3, 40, 599, 600}) {
    for (bool ascending : {true, false}) {
      Changes changes;
      int block = 0;
      const int count = 1 + static_cast<int>(random() % 700);
      for (int i = 0; i < count; ++i) {
        if (ascending) {
          // About two changes in three stay in the same block, and a step of 0 to 3 can skip
          // blocks.
          if (random() % 3 == 0) block += static_cast<int>(random() % 4);
        } else {
          // The value can equal the number of blocks, which is one past the last.
          block = static_cast<int>(random() % (blocks + 1));
        }
        // One change in ten lies within 30000 either way, enough to cross a segment boundary; the
        // rest stay within 84. The casts to int come before the subtraction so that it can go
        // below zero.
        const int change = random() % 10 == 0
                               ? static_cast<int>(random() % 60001) - 30000
                               : static_cast<int>(random() % 169) - 84;
        // An ascending pass can run far past a short table, so the block is held to at most one
        // beyond the first missing one.
        changes.emplace_back(static_cast<int16_t>(std::min(block, blocks + 1)),
                             static_cast<int16_t>(change));
      }
      cases.push_back({ascending ? "random, ascending" : "random, any order",
                       blocks, changes});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.blocks
                                      << " blocks");
    BlockIndex plain;
    plain.block_count = static_cast<int16_t>(c.blocks);
    for (int b = 0; b <= kMaxBlocks; ++b) {
      plain.stored_offsets[b] = static_cast<uint16_t>(random());
    }
    begin_offset_edits(plain);
    // Copied after begin_offset_edits, so both sides start from the same working offsets.
    BlockIndex lazy = plain;
    OffsetShifts shifts(lazy);
    for (const auto& [block, change] : c.changes) {
      shift_offsets_after(plain, block, change);
      shifts.shift_after(block, change);
    }
    // The offsets are compared only after this call, since a running shift may not have reached
    // the later blocks before it.
    shifts.finish();
    // The loop goes on past block_count, so an offset there that only one of the two ways changed
    // would show.
    for (int b = 0; b < kMaxBlocks; ++b) {
      ASSERT_EQ(lazy.working_offsets[b], plain.working_offsets[b])
          << "block " << b;
    }
  }
}

}  // namespace
}  // namespace dorvant
