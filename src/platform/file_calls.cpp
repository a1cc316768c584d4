#include "platform/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace dorvant {

ssize_t FileCalls::pread(int fd, void* buffer, size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t FileCalls::write(int fd, const void* data, size_t count) {
  return ::write(fd, data, count);
}

ssize_t FileCalls::read(int fd, void* buffer, size_t count) {
  return ::read(fd, buffer, count);
}

ssize_t FileCalls::pwrite(int fd, const void* data, size_t count,
                          off_t offset) {
  return ::pwrite(fd, data, count, offset);
}

ssize_t FileCalls::copy_file_range(int from, off_t* from_offset, int to,
                                   off_t* to_offset, size_t count) {
  return ::copy_file_range(from, from_offset, to, to_offset, count, 0);
}

int FileCalls::fsync(int fd) { return ::fsync(fd); }

int FileCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

FileCalls& system_file_calls() {
  static FileCalls calls;
  return calls;
}

}  // namespace dorvant
