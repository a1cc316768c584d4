#include "platform/terminal_text.h"

#include <unistd.h>

#include <cstdint>

namespace dorvant {
namespace {

// The length of the valid UTF-8 sequence at the start of bytes (left of
// them remain), or 0 when none starts there.
size_t utf8_length(const uint8_t* bytes, size_t left) {
  const uint8_t lead = bytes[0];
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;   // the second byte's range, narrowed where the lead
  uint8_t high = 0xBF;  // alone would allow an overlong form or a surrogate
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || bytes[1] < low || bytes[1] > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool is_control(const uint8_t* bytes, size_t length) {
  if (length == 1) return bytes[0] < 0x20 || bytes[0] == 0x7F;
  return length == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string shown;
  shown.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t length = utf8_length(bytes + i, text.size() - i);
    if (length > 0 && !is_control(bytes + i, length)) {
      shown.append(text.data() + i, length);
      i += length;
      continue;
    }
    if (length == 0) length = 1;
    for (const size_t end = i + length; i < end; ++i) {
      shown += "\\x";
      shown += kDigits[bytes[i] >> 4];
      shown += kDigits[bytes[i] & 0x0F];
    }
  }
  return shown;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

MessageStream::MessageStream(std::FILE* stream)
    : stream_(stream), terminal_(is_terminal(::fileno(stream))) {}

}  // namespace dorvant
