// Dictionary files for tests, put together from block keys and the bytes of
// each block; the header (offsets and wrap table) is worked out here.
#ifndef DORVANT_TESTS_SUPPORT_DICTIONARY_IMAGE_H_
#define DORVANT_TESTS_SUPPORT_DICTIONARY_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dorvant::testing {

struct KeyedBlock {
  uint16_t key;
  std::string bytes;
};

// A well-formed dictionary: header, then the blocks back to back.
std::string make_dictionary(const std::vector<KeyedBlock>& blocks,
                            uint16_t carried_word = 0);

// Word i of three letters from "aaa" on: each its own key, ascending.
std::string three_letters(int i);

// A dictionary of count blocks, block i holding three_letters(i) alone
// followed by extra[i] when given: the most blocks for the fewest bytes.
// The first block's key is that of "a", as kalder build makes it.
std::string one_word_blocks(int count,
                            const std::vector<std::string>& extra = {});

// Bytes of s as written in hex ("00 62 6F 78"), for readable expectations.
std::string hex(const std::string& bytes);
std::string from_hex(const std::string& text);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_DICTIONARY_IMAGE_H_
