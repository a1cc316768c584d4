// The system calls that PosixPlatform makes on files, on their locks and
// on their names: every one of them, so that a test can fail any chosen
// call (among them the failures that a buffer defers) or put a file in the
// way of a create. The program uses the system's own.
//
// The calls that act on the whole process stay outside: the signal mask
// (sigprocmask, sigpending, sigtimedwait), the umask and the effective
// user, which no file's state depends on and which fail only on a
// program's own mistake; and memory, which the platform's allocate hands
// out and which tests fail there.
#ifndef DORVANT_PLATFORM_FILE_CALLS_H_
#define DORVANT_PLATFORM_FILE_CALLS_H_

#include <fcntl.h>
#include <sys/stat.h>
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
  virtual ssize_t readlink(const char* path, char* buffer, size_t size);

  // As the POSIX calls of the same names: 0 (a descriptor for open, the
  // value asked for by fcntl), or -1 with errno set.
  virtual int open(const char* path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual int fsync(int fd);
  // sync_file_range where the system has it; elsewhere 0, doing nothing
  // (a flush after it does all the writing).
  virtual int sync_file_range(int fd, off_t offset, off_t count,
                              unsigned int flags);
  virtual int fstat(int fd, struct stat* info);
  virtual int stat(const char* path, struct stat* info);
  virtual int lstat(const char* path, struct stat* info);
  // fcntl with an integer argument: F_GETFL, F_SETFL.
  virtual int fcntl(int fd, int command, int argument);
  // fcntl on a byte range's lock: F_OFD_SETLK, F_OFD_SETLKW.
  virtual int fcntl_lock(int fd, int command, struct flock* range);
  virtual int flock(int fd, int operation);
  virtual int ftruncate(int fd, off_t length);
  virtual int fchmod(int fd, mode_t mode);
  virtual int rename(const char* from, const char* to);
  virtual int link(const char* existing, const char* name);
  virtual int unlink(const char* path);
  // The random bytes from which a temporary file's name is made.
  virtual int getentropy(void* buffer, size_t count);
};

// The calls of the running system.
FileCalls& system_file_calls();

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FILE_CALLS_H_
