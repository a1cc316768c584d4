/*
 * Hands file calls straight to the system and returns its results and errno untouched. Nothing
 * here repeats an interrupted call or completes a short count, so both are left to the callers.
 * The class keeps no state, which lets system_file_calls() give everyone the same object, and a
 * derived class can replace single calls and inherit the rest.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace dorvant {

ssize_t FileCalls::pread(int fd, void* buffer, size_t count, off_t offset) {
  // The leading :: reaches the system's function; the bare name would find this member and call
  // itself without end.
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
  // The final 0 is the flags argument, which must be 0. A null offset makes the kernel use and
  // move that descriptor's own position.
  return ::copy_file_range(from, from_offset, to, to_offset, count, 0);
}

ssize_t FileCalls::readlink(const char* path, char* buffer, size_t size) {
  return ::readlink(path, buffer, size);
}

int FileCalls::open(const char* path, int flags, mode_t mode) {
  // mode matters only when flags ask for a file to be created.
  return ::open(path, flags, mode);
}

int FileCalls::close(int fd) { return ::close(fd); }

int FileCalls::fsync(int fd) { return ::fsync(fd); }

int FileCalls::sync_file_range(int fd, off_t offset, off_t count,
                               unsigned int flags) {
#ifdef SYNC_FILE_RANGE_WRITE
  return ::sync_file_range(fd, offset, count, flags);
#else
  (void)fd;
  (void)offset;
  (void)count;
  (void)flags;
  return 0;
#endif
}

int FileCalls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int FileCalls::stat(const char* path, struct stat* info) {
  return ::stat(path, info);
}

int FileCalls::lstat(const char* path, struct stat* info) {
  return ::lstat(path, info);
}

int FileCalls::fcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}

int FileCalls::fcntl_lock(int fd, int command, struct flock* range) {
  // Kept apart from the integer form because the system's fcntl is variadic, while a virtual
  // method needs one fixed argument type.
  return ::fcntl(fd, command, range);
}

int FileCalls::flock(int fd, int operation) { return ::flock(fd, operation); }

int FileCalls::ftruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}

int FileCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int FileCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int FileCalls::link(const char* existing, const char* name) {
  return ::link(existing, name);
}

int FileCalls::unlink(const char* path) { return ::unlink(path); }

int FileCalls::getentropy(void* buffer, size_t count) {
  // A request for more than 256 bytes fails.
  return ::getentropy(buffer, count);
}

FileCalls& system_file_calls() {
  // Built on first use, so it is ready even for callers that run during static initialization.
  static FileCalls calls;
  return calls;
}

}  // namespace dorvant
