/*
 * Reports the last failure: EROFS and a fixed text while refused_ is set, else the inner file
 * system's answer.
 */
#include "platform/read_only_platform.h"

#include <cerrno>

namespace dorvant {

int ReadOnlyPlatform::do_last_error() const {
  return refused_ ? EROFS : ForwardingFileSystem::do_last_error();
}

std::string ReadOnlyPlatform::do_error_text() const {
  return refused_ ? "a dry run changes no file" : ForwardingFileSystem::do_error_text();
}

}  // namespace dorvant
