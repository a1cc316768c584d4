// The system calls that PosixPlatform makes on open files to move and
// flush their bytes, and the open that creates a temporary file. The
// program uses the system's own; a test passes one that fails a chosen
// call, to reach the failures that a buffer defers, or that puts a file
// in the way of a create.
#ifndef DORVANT_PLATFORM_FILE_CALLS_H_
#define DORVANT_PLATFORM_FILE_CALLS_H_

#include <sys/types.h>

#include <cstddef>

namespace dorvant {

class FileCalls {
 public:
  virtual ~FileCalls() = default;

  // As the POSIX calls of the same names: a count, or -1 with errno set.
  virtual ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
  virtual ssize_t read(int fd, void* buffer, size_t count);
  virtual ssize_t pwrite(int fd, const void* data, size_t count,
                         off_t offset);
  virtual ssize_t write(int fd, const void* data, size_t count);
  // Copies count bytes inside the kernel from from_offset in from to
  // to_offset in to, moving both offsets by the count copied.
  virtual ssize_t copy_file_range(int from, off_t* from_offset, int to,
                                  off_t* to_offset, size_t count);
  virtual int fsync(int fd);
  virtual int open(const char* path, int flags, mode_t mode);
};

// The calls of the running system.
FileCalls& system_file_calls();

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FILE_CALLS_H_
