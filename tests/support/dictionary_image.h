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

// Bytes of s as written in hex ("00 62 6F 78"), for readable expectations.
std::string hex(const std::string& bytes);
std::string from_hex(const std::string& text);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_DICTIONARY_IMAGE_H_
