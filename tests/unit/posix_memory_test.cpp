// The POSIX platform's memory: blocks from the reserve that the program
// sets aside while they fit, from the free store after, and the reserve
// taken from its start again once all of its blocks are back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix_platform.h"

namespace dorvant::testing {
namespace {

constexpr size_t kReserveBytes = 1024;

struct Reserve {
  alignas(PosixMemory::kReserveAlignment) uint8_t bytes[kReserveBytes];

  bool holds(const uint8_t* block, size_t size) const {
    const auto at = reinterpret_cast<uintptr_t>(block);
    const auto start = reinterpret_cast<uintptr_t>(bytes);
    return at >= start && at + size <= start + kReserveBytes;
  }
};

TEST(PosixMemory, BlocksComeFromTheReserveWhileTheyFit) {
  Reserve reserve;
  PosixMemory memory;
  memory.set_reserve(reserve.bytes, kReserveBytes);
  struct Case {
    int32_t bytes;
    bool from_reserve;
  };
  // 100 takes 128 bytes of the reserve, 1 takes 64, 832 the rest.
  const Case cases[] = {{100, true}, {1, true},  {2000, false},
                        {832, true}, {1, false}, {64, false}};
  std::vector<std::pair<uint8_t*, int32_t>> blocks;
  for (const Case& c : cases) {
    uint8_t* block = memory.allocate(c.bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reserve.holds(block, c.bytes), c.from_reserve) << c.bytes;
    if (c.from_reserve) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) %
                    PosixMemory::kReserveAlignment,
                0u);
    }
    // Every byte is the block's own: writing it spoils no other block.
    std::memset(block, static_cast<int>(blocks.size()), c.bytes);
    blocks.emplace_back(block, c.bytes);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, bytes] = blocks[i];
    for (int32_t b = 0; b < bytes; ++b) {
      ASSERT_EQ(block[b], static_cast<uint8_t>(i)) << "block " << i;
    }
  }
  // The reserve is had again only once every block of it is back: the
  // free store's blocks given back count for nothing there.
  for (const size_t i : {0, 2, 4, 5}) memory.release(blocks[i].first);
  memory.release(nullptr);
  uint8_t* while_two_are_out = memory.allocate(kReserveBytes / 2);
  EXPECT_FALSE(reserve.holds(while_two_are_out, kReserveBytes / 2));
  memory.release(while_two_are_out);
  memory.release(blocks[1].first);
  memory.release(blocks[3].first);
  uint8_t* again = memory.allocate(kReserveBytes);
  EXPECT_EQ(again, reserve.bytes);
  memory.release(again);
  EXPECT_EQ(memory.allocate(0), nullptr);
}

TEST(PosixMemory, WithoutAReserveEveryBlockIsTheFreeStores) {
  PosixMemory memory;
  uint8_t* block = memory.allocate(100000);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 100000);
  memory.release(block);
  // A reserve given and taken back leaves none.
  Reserve reserve;
  memory.set_reserve(reserve.bytes, kReserveBytes);
  memory.set_reserve(nullptr, kReserveBytes);
  block = memory.allocate(16);
  EXPECT_FALSE(reserve.holds(block, 16));
  memory.release(block);
}

}  // namespace
}  // namespace dorvant::testing
