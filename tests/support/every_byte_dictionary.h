// A dictionary whose blocks hold every byte value that the entry coding
// can write, laid out so that one small update carries its last block over
// the first 64 KiB boundary: the header then needs a wrap entry more, and
// every block is moved behind it. A block move that reads its bytes in
// text mode stops at the first 0x1A (a prefix count of 26) there.
#ifndef DORVANT_TESTS_SUPPORT_EVERY_BYTE_DICTIONARY_H_
#define DORVANT_TESTS_SUPPORT_EVERY_BYTE_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dorvant::testing {

struct EveryByteDictionary {
  std::vector<std::string> words;        // KALDER.DIC's words, in order
  std::string dictionary;                // KALDER.DIC, as kalder build makes it
  std::string list;                      // KALDER.ADD: additions and deletions
  std::vector<std::string> words_after;  // the words once the list is applied
  int32_t last_block_start = 0;          // in dictionary: 65535
  std::string problem;                   // why it could not be made, else ""
};

// Made once per process.
const EveryByteDictionary& every_byte_dictionary();

// Whether the entry coding can write byte value: a prefix count 0 to 38,
// an apostrophe or a letter a to z, or a fragment code 0x80 to 0xE0 other
// than 0x8B. Words hold only letters and apostrophes, so no other literal
// (0x28 to 0x60, 0x7B to 0x7F) can occur; 0x8B spells the same group as
// 0x89, which the coder always finds first; 0xE1 is the table's end and
// adds no letters, and nothing above it means anything.
bool coding_writes(uint8_t value);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_EVERY_BYTE_DICTIONARY_H_
