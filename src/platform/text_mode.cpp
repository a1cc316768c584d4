#include "platform/text_mode.h"

#include <cstring>

namespace dorvant {

TextModeResult apply_text_mode(uint8_t* bytes, uint16_t length) {
  // Nothing past a Ctrl-Z is looked at, and most text has no carriage
  // return at all: the stretches between returns move whole.
  const void* stop = std::memchr(bytes, kCtrlZ, length);
  const uint16_t end =
      stop == nullptr
          ? length
          : static_cast<uint16_t>(static_cast<const uint8_t*>(stop) - bytes);
  uint16_t out = 0;
  uint16_t in = 0;
  for (;;) {
    const void* found = std::memchr(bytes + in, '\r', end - in);
    const uint16_t at =
        found == nullptr
            ? end
            : static_cast<uint16_t>(static_cast<const uint8_t*>(found) - bytes);
    if (out != in) std::memmove(bytes + out, bytes + in, at - in);
    out = static_cast<uint16_t>(out + (at - in));
    if (at == end) break;
    // A return at at: kept unless a line feed follows it.
    if (!(at + 1 < length && bytes[at + 1] == '\n')) bytes[out++] = '\r';
    in = static_cast<uint16_t>(at + 1);
  }
  return TextModeResult{out, stop != nullptr};
}

}  // namespace dorvant
