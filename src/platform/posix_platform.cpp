#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/text_mode.h"

namespace dorvant {

PosixPlatform::PosixPlatform(DriveMap drives, std::string base)
    : drives_(std::move(drives)), base_(std::move(base)) {}

PosixPlatform::~PosixPlatform() {
  for (Slot& slot : slots_) {
    if (slot.fd >= 0) ::close(slot.fd);
  }
}

PosixPlatform::Slot* PosixPlatform::slot_of(Handle handle) {
  int index = handle - kFirstHandle;
  if (index < 0 || index >= kSlots || slots_[index].fd < 0) {
    error_ = EBADF;
    return nullptr;
  }
  return &slots_[index];
}

Handle PosixPlatform::take_slot(int fd, bool text) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].fd < 0) {
      slots_[i] = Slot{fd, text, false};
      return static_cast<Handle>(kFirstHandle + i);
    }
  }
  ::close(fd);
  error_ = EMFILE;
  return -1;
}

bool PosixPlatform::path_of(const char* name, std::string* path) {
  if (drives_.resolve(base_, name, path)) return true;
  // A drive that does not exist; error_text() says which setting it lacks.
  error_ = ENODEV;
  missing_drive_ = name[0] >= 'a' && name[0] <= 'z'
                       ? static_cast<char>(name[0] - 32)
                       : name[0];
  return false;
}

std::string PosixPlatform::error_text() const {
  if (error_ == ENODEV && missing_drive_ >= 'A' && missing_drive_ <= 'Z') {
    return std::string("drive ") + missing_drive_ + ": names no directory (" +
           DriveMap::setting_name(missing_drive_) + " is not set)";
  }
  return std::strerror(error_);
}

std::string PosixPlatform::path_behind(const char* name) {
  std::string path;
  return drives_.resolve(base_, name, &path) ? path : std::string();
}

Handle PosixPlatform::open_read(const char* name, ReadMode mode) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return -1;
  }
  return take_slot(fd, mode == ReadMode::kText);
}

Handle PosixPlatform::open_write(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0666);
  if (fd < 0) {
    error_ = errno;
    return -1;
  }
  return take_slot(fd, false);
}

// Reads until count bytes or the end of the file; -1 on an error.
static int32_t read_fully(int fd, uint8_t* buffer, uint16_t count,
                          int* error) {
  int32_t done = 0;
  while (done < count) {
    ssize_t got = ::read(fd, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<int32_t>(got);
  }
  return done;
}

int32_t PosixPlatform::read(Handle handle, uint8_t* buffer, uint16_t count) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!slot->text) return read_fully(slot->fd, buffer, count, &error_);
  if (slot->text_ended) return 0;
  int32_t raw = read_fully(slot->fd, buffer, count, &error_);
  if (raw <= 0) return raw;
  TextModeResult result = apply_text_mode(buffer, static_cast<uint16_t>(raw));
  if (result.ended) slot->text_ended = true;
  return result.length;
}

int32_t PosixPlatform::write(Handle handle, const uint8_t* data,
                             uint16_t count) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  int32_t done = 0;
  while (done < count) {
    ssize_t put = ::write(slot->fd, data + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      error_ = errno == ENOSPC ? kErrorNoSpace : errno;
      return done > 0 ? done : -1;
    }
    if (put == 0) {
      error_ = kErrorNoSpace;
      break;
    }
    done += static_cast<int32_t>(put);
  }
  return done;
}

int32_t PosixPlatform::seek(Handle handle, int32_t offset, SeekFrom from) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  int whence = from == SeekFrom::kStart     ? SEEK_SET
               : from == SeekFrom::kCurrent ? SEEK_CUR
                                            : SEEK_END;
  off_t position = ::lseek(slot->fd, offset, whence);
  if (position < 0) {
    error_ = errno;
    return -1;
  }
  if (position > INT32_MAX) {
    error_ = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(position);
}

int32_t PosixPlatform::size(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  struct stat info;
  if (::fstat(slot->fd, &info) != 0) {
    error_ = errno;
    return -1;
  }
  if (info.st_size > INT32_MAX) {
    error_ = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(info.st_size);
}

int PosixPlatform::close(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  int fd = slot->fd;
  *slot = Slot{};
  if (::close(fd) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixPlatform::remove(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  if (::unlink(path.c_str()) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixPlatform::flush_to_disk(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (::fsync(slot->fd) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixPlatform::flush_directory(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  std::string::size_type slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".")
                          : slash == 0                 ? std::string("/")
                                                       : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return -1;
  }
  int result = ::fsync(fd);
  if (result != 0) error_ = errno;
  ::close(fd);
  return result == 0 ? 0 : -1;
}

uint8_t* PosixPlatform::allocate(uint16_t bytes) {
  return new (std::nothrow) uint8_t[bytes];
}

void PosixPlatform::release(uint8_t* block) { delete[] block; }

}  // namespace dorvant
