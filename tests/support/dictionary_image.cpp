/*
 * Builds dictionary files in memory and converts bytes to and from hex text. make_dictionary()
 * lays out three 16-bit words, then the block keys, the low halves of the block starts, the wrap
 * keys and last the blocks; one_word_blocks() feeds it generated words.
 */
#include "support/dictionary_image.h"

#include <cstdio>

#include "dictionary/block_index.h"
#include "dictionary/coding.h"

namespace dorvant::testing {

static void put_word(std::string& out, uint32_t value) {
  uint8_t bytes[kFixed16Bytes];
  put_fixed16(bytes, static_cast<uint16_t>(value));
  out.append(reinterpret_cast<const char*>(bytes), kFixed16Bytes);
}

std::string make_dictionary(const std::vector<KeyedBlock>& blocks,
                            uint16_t carried_word) {
  const size_t n = blocks.size();
  // The wrap count depends on the positions, which depend on the header's
  // size: settle it by trying growing counts.
  for (size_t wraps = 1;; ++wraps) {
    // With two blocks and one wrap entry the header takes 6 + 8 + 2 = 16 bytes, so the first block
    // starts at 16.
    uint32_t position = static_cast<uint32_t>(6 + 4 * n + 2 * wraps);
    std::vector<uint32_t> starts;
    for (const KeyedBlock& block : blocks) {
      starts.push_back(position);
      position += static_cast<uint32_t>(block.bytes.size());
    }
    std::vector<uint16_t> wrap_keys = {0};
    for (size_t b = 1; b < n; ++b) {
      // Starts are stored modulo 65536, so the key of a block that begins in a later 64K stretch
      // than its neighbour is recorded: 65530 then 65540 adds one. The leading 0 stands for the
      // first stretch.
      if (starts[b] / 65536 != starts[b - 1] / 65536) {
        wrap_keys.push_back(blocks[b].key);
      }
    }
    if (wrap_keys.size() != wraps) continue;
    std::string out;
    put_word(out, static_cast<uint32_t>(n));
    put_word(out, static_cast<uint32_t>(wraps));
    put_word(out, carried_word);
    for (const KeyedBlock& block : blocks) put_word(out, block.key);
    for (uint32_t start : starts) put_word(out, start & 0xFFFF);
    for (uint16_t key : wrap_keys) put_word(out, key);
    for (const KeyedBlock& block : blocks) out += block.bytes;
    return out;
  }
}

// Counts in base 26, so 27 gives "abb"; i must stay below 17576 for the first letter not to pass
// z.
std::string three_letters(int i) {
  return {static_cast<char>('a' + i / 676),
          static_cast<char>('a' + i / 26 % 26),
          static_cast<char>('a' + i % 26)};
}

std::string one_word_blocks(int count, const std::vector<std::string>& extra) {
  std::vector<KeyedBlock> blocks;
  for (int i = 0; i < count; ++i) {
    const std::string word = three_letters(i);
    const size_t at = static_cast<size_t>(i);
    blocks.push_back({i == 0 ? uint16_t{729} : word_key(word.c_str()),
                      std::string(1, '\0') + word +
                          (at < extra.size() ? extra[at] : "")});
  }
  return make_dictionary(blocks);
}

std::string hex(const std::string& bytes) {
  std::string out;
  char cell[4];
  // unsigned char keeps a byte such as E9 from being sign-extended to more than two digits.
  for (unsigned char byte : bytes) {
    if (!out.empty()) out.push_back(' ');
    std::snprintf(cell, sizeof cell, "%02X", byte);
    out += cell;
  }
  return out;
}

std::string from_hex(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    // Anything but a hex digit is skipped, even between the two digits of a byte; an odd last
    // digit yields no byte.
    if (v < 0) continue;
    value = value * 16 + static_cast<unsigned>(v);
    if (++digits == 2) {
      out.push_back(static_cast<char>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

}  // namespace dorvant::testing
