#include "platform/read_only_platform.h"

#include <cerrno>
#include <cstdint>

namespace dorvant {

int32_t ReadOnlyPlatform::copy(Handle from, Handle to, int32_t count) {
  if (to != kSink) return refuse();
  // The bytes are read, not stepped over, so that a dry run meets the read
  // failures that the update would, and the source keeps what it read ahead.
  uint8_t piece[4096];
  int32_t moved = 0;
  while (moved < count) {
    const int32_t left = count - moved;
    const uint16_t want = left < static_cast<int32_t>(sizeof piece)
                              ? static_cast<uint16_t>(left)
                              : static_cast<uint16_t>(sizeof piece);
    const int32_t got = forward().read(from, piece, want);
    if (got < 0) return -1;
    if (got == 0) break;
    moved += got;
  }
  return moved;
}

int ReadOnlyPlatform::last_error() const {
  return refused_ ? EROFS : inner().last_error();
}

std::string ReadOnlyPlatform::error_text() const {
  return refused_ ? "a dry run changes no file" : inner().error_text();
}

}  // namespace dorvant
