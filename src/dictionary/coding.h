// The fixed-width coding of the dictionary file: every number in it is a
// 16-bit word stored low byte first.
#ifndef DORVANT_DICTIONARY_CODING_H_
#define DORVANT_DICTIONARY_CODING_H_

#include <cstdint>

namespace dorvant {

constexpr int kFixed16Bytes = 2;

inline void put_fixed16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t get_fixed16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_CODING_H_
