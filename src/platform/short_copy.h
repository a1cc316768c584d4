// Copying the few dozen bytes of a message's part without a call to the C
// library, whose copy costs more than the bytes at these lengths.
#ifndef DORVANT_PLATFORM_SHORT_COPY_H_
#define DORVANT_PLATFORM_SHORT_COPY_H_

#include <cstddef>
#include <cstring>

namespace dorvant {

// Copies length bytes in overlapping pieces of 16, 8 or 4 bytes, and never
// reads or writes a byte outside them.
inline void copy_short(char* to, const char* from, size_t length) {
  if (length >= 16) {
    for (size_t at = 0; at + 16 < length; at += 16) {
      std::memcpy(to + at, from + at, 16);
    }
    std::memcpy(to + length - 16, from + length - 16, 16);
  } else if (length >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + length - 8, from + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + length - 4, from + length - 4, 4);
  } else {
    for (size_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_SHORT_COPY_H_
