#include "platform/text_mode.h"

namespace dorvant {

TextModeResult apply_text_mode(uint8_t* bytes, uint16_t length) {
  uint16_t out = 0;
  for (uint16_t in = 0; in < length; ++in) {
    uint8_t byte = bytes[in];
    if (byte == kCtrlZ) return TextModeResult{out, true};
    if (byte == '\r' && in + 1 < length && bytes[in + 1] == '\n') continue;
    bytes[out++] = byte;
  }
  return TextModeResult{out, false};
}

}  // namespace dorvant
