#include "platform/read_only_platform.h"

#include <cerrno>

namespace dorvant {

int32_t ReadOnlyPlatform::copy(Handle from, Handle to, int32_t count) {
  if (to != kSink) return refuse();
  const int32_t position = inner().seek(from, 0, SeekFrom::kCurrent);
  const int32_t end = inner().size(from);
  if (position < 0 || end < 0) return -1;
  const int32_t moved = end - position < count ? end - position : count;
  if (moved <= 0) return 0;
  return inner().seek(from, moved, SeekFrom::kCurrent) < 0 ? -1 : moved;
}

int ReadOnlyPlatform::last_error() const {
  return refused_ ? EROFS : inner().last_error();
}

std::string ReadOnlyPlatform::error_text() const {
  return refused_ ? "a dry run changes no file" : inner().error_text();
}

}  // namespace dorvant
