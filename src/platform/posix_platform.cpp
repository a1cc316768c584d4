#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <initializer_list>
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

// Opens path, keeping the descriptor only for a regular file. The open does
// not wait for the other end of a FIFO; reads and writes then wait as usual.
static int open_regular(const std::string& path, int flags, int* error) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    return -1;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    *error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

static void fill_identity(const struct stat& info, FileIdentity* identity) {
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->inode = static_cast<uint64_t>(info.st_ino);
  identity->size = static_cast<int64_t>(info.st_size);
  identity->modified_ns =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 +
      info.st_mtim.tv_nsec;
  identity->permissions = static_cast<uint32_t>(info.st_mode & 07777);
}

bool PosixPlatform::path_of(const char* name, std::string* path) {
  if (drives_.resolve(base_, name, path)) return true;
  error_ = ENOENT;  // a drive that does not exist
  return false;
}

Handle PosixPlatform::open_read(const char* name, ReadMode mode) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  int fd = open_regular(path, O_RDONLY, &error_);
  if (fd < 0) return -1;
  return take_slot(fd, mode == ReadMode::kText);
}

Handle PosixPlatform::open_write(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  int fd = open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, &error_);
  if (fd < 0) return -1;
  return take_slot(fd, false);
}

Handle PosixPlatform::open_write_keep(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  int fd = open_regular(path, O_WRONLY | O_CREAT, &error_);
  if (fd < 0) return -1;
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

LockResult PosixPlatform::lock(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return LockResult::kFailed;
  // flock, not fcntl: its lock belongs to this handle alone, so closing
  // another handle on the same file keeps it.
  int result;
  do {
    result = ::flock(slot->fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return LockResult::kTaken;
  error_ = errno;
  return errno == EWOULDBLOCK ? LockResult::kHeld : LockResult::kFailed;
}

int PosixPlatform::identify(Handle handle, FileIdentity* identity) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  struct stat info;
  if (::fstat(slot->fd, &info) != 0) {
    error_ = errno;
    return -1;
  }
  fill_identity(info, identity);
  return 0;
}

int PosixPlatform::identify_name(const char* name, FileIdentity* identity) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    error_ = errno;
    return -1;
  }
  fill_identity(info, identity);
  return 0;
}

int PosixPlatform::set_permissions(Handle handle, uint32_t permissions) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  // The umask can only be read by setting it; it is put back at once.
  mode_t umask_bits = ::umask(077);
  ::umask(umask_bits);
  if (::fchmod(slot->fd, static_cast<mode_t>(permissions & 0777) &
                             ~umask_bits) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

// The signals by which a user or the system asks a program to stop.
static sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

void PosixPlatform::hold_signals() {
  if (signals_held_) return;
  sigset_t set = stop_signals();
  if (::sigprocmask(SIG_BLOCK, &set, &mask_before_hold_) == 0) {
    signals_held_ = true;
  }
}

int PosixPlatform::release_signals() {
  if (!signals_held_) return 0;
  signals_held_ = false;
  // Each pending one is taken here, so that none ends the process when the
  // mask is put back; the first one found is the one the caller acts on.
  sigset_t pending;
  int first = 0;
  if (::sigpending(&pending) == 0) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (sigismember(&pending, signal) != 1 ||
          sigismember(&mask_before_hold_, signal) == 1) {
        continue;
      }
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      const timespec now{0, 0};
      if (::sigtimedwait(&one, nullptr, &now) == signal && first == 0) {
        first = signal;
      }
    }
  }
  ::sigprocmask(SIG_SETMASK, &mask_before_hold_, nullptr);
  return first;
}

uint8_t* PosixPlatform::allocate(uint16_t bytes) {
  return new (std::nothrow) uint8_t[bytes];
}

void PosixPlatform::release(uint8_t* block) { delete[] block; }

}  // namespace dorvant
