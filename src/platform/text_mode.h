// The text-mode read rules of the old system, applied to bytes in place: a
// carriage return right before a line feed is dropped, any other is kept,
// and a Ctrl-Z ends the data.
#ifndef DORVANT_PLATFORM_TEXT_MODE_H_
#define DORVANT_PLATFORM_TEXT_MODE_H_

#include <cstdint>

namespace dorvant {

constexpr uint8_t kCtrlZ = 0x1A;

struct TextModeResult {
  uint16_t length;  // bytes left in the buffer
  bool ended;       // a Ctrl-Z was met: nothing more is delivered
};

TextModeResult apply_text_mode(uint8_t* bytes, uint16_t length);

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_TEXT_MODE_H_
