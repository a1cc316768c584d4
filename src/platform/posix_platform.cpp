#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/text_mode.h"

namespace dorvant {

PosixFileSystem::PosixFileSystem(DriveMap drives, std::string base,
                                 FileCalls& calls)
    : drives_(std::move(drives)), base_(std::move(base)), calls_(calls) {}

PosixFileSystem::~PosixFileSystem() {
  for (Slot& slot : slots_) {
    if (slot.fd < 0) continue;
    deliver(slot);
    calls_.close(slot.fd);
  }
}

PosixFileSystem::Slot* PosixFileSystem::slot_of(Handle handle) {
  opened_ = 0;
  int index = handle - kFirstHandle;
  if (index < 0 || index >= kSlots || slots_[index].fd < 0) {
    error_ = EBADF;
    return nullptr;
  }
  return &slots_[index];
}

Handle PosixFileSystem::take_slot(int fd, bool text, bool writable,
                                bool readable, const struct stat* opened) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].fd < 0) {
      Slot slot;
      slot.fd = fd;
      slot.text = text;
      slot.writable = writable;
      slot.readable = readable;
      slots_[i] = std::move(slot);
      if (opened != nullptr) {
        opened_ = static_cast<Handle>(kFirstHandle + i);
        opened_info_ = *opened;
      }
      return static_cast<Handle>(kFirstHandle + i);
    }
  }
  calls_.close(fd);
  error_ = EMFILE;
  return -1;
}

// Opens path, keeping the descriptor only for a regular file, as *info
// describes it. The open does not wait for the other end of a FIFO; reads
// and writes then wait as usual.
static int open_regular(FileCalls& calls, const std::string& path, int flags,
                        struct stat* info, int* error) {
  int fd = calls.open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (calls.fstat(fd, info) != 0) {
    *error = errno;
    calls.close(fd);
    return -1;
  }
  if (!S_ISREG(info->st_mode)) {
    *error = S_ISDIR(info->st_mode) ? EISDIR : ENODEV;
    calls.close(fd);
    return -1;
  }
  // The status flags are the open's own, which set no O_NONBLOCK: setting
  // them takes it away without asking the system for them first.
  if (calls.fcntl(fd, F_SETFL, flags) == -1) {
    *error = errno;
    calls.close(fd);
    return -1;
  }
  return fd;
}

static void fill_identity(const struct stat& info, uid_t user,
                          FileIdentity* identity) {
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->inode = static_cast<uint64_t>(info.st_ino);
  identity->size = static_cast<int64_t>(info.st_size);
  identity->modified_ns =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 +
      info.st_mtim.tv_nsec;
  identity->permissions = static_cast<uint32_t>(info.st_mode & 07777);
  identity->names = static_cast<uint32_t>(info.st_nlink);
  identity->runner_owns = info.st_uid == user;
  identity->kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
                   : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                                           : FileKind::kOther;
}

uid_t PosixFileSystem::effective_user() {
  if (!user_known_) {
    user_ = ::geteuid();
    user_known_ = true;
  }
  return user_;
}

bool PosixFileSystem::path_of(const char* name, std::string* path) {
  opened_ = 0;
  // A drive that went missing before says nothing of a later failure.
  missing_drive_ = 0;
  if (drives_.resolve(base_, name, path)) return true;
  // A drive that does not exist; error_text() says which setting it lacks.
  error_ = ENODEV;
  missing_drive_ = name[0] >= 'a' && name[0] <= 'z'
                       ? static_cast<char>(name[0] - 32)
                       : name[0];
  return false;
}

std::string PosixFileSystem::do_error_text() const {
  if (error_ == ENODEV && missing_drive_ >= 'A' && missing_drive_ <= 'Z') {
    return std::string("drive ") + missing_drive_ + ": names no directory (" +
           DriveMap::setting_name(missing_drive_) +
           (drives_.empty[missing_drive_ - 'A'] ? " is empty)" : " is not set)");
  }
  return std::strerror(error_);
}

std::string PosixFileSystem::do_path_behind(const char* name) {
  std::string path;
  return drives_.resolve(base_, name, &path) ? path : std::string();
}

bool PosixFileSystem::has_window(Slot& slot) {
  // Without memory for a window the handle moves its bytes directly.
  if (!slot.window) slot.window.reset(new (std::nothrow) uint8_t[kWindowBytes]);
  return slot.window != nullptr;
}

void PosixFileSystem::take_write_error(int error) {
  error_ = error == ENOSPC ? kErrorNoSpace : error;
}

// Opens path for reading whatever it is but a directory, as *info
// describes it. *stream tells whether it is other than a regular file.
static int open_stream(FileCalls& calls, const std::string& path,
                       struct stat* info, bool* stream, int* error) {
  const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (calls.fstat(fd, info) != 0) {
    *error = errno;
    calls.close(fd);
    return -1;
  }
  if (S_ISDIR(info->st_mode)) {
    *error = EISDIR;
    calls.close(fd);
    return -1;
  }
  *stream = !S_ISREG(info->st_mode);
  return fd;
}

Handle PosixFileSystem::do_open_read(const char* name, ReadMode mode) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  struct stat info;
  if (mode == ReadMode::kStream) {
    bool stream = false;
    const int fd = open_stream(calls_, path, &info, &stream, &error_);
    if (fd < 0) return -1;
    const Handle handle = take_slot(fd, false, false, true, &info);
    if (handle >= 0) slots_[handle - kFirstHandle].stream = stream;
    return handle;
  }
  int fd = open_regular(calls_, path, O_RDONLY, &info, &error_);
  if (fd < 0) return -1;
  return take_slot(fd, mode == ReadMode::kText, false, true, &info);
}

Handle PosixFileSystem::do_open_update(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  struct stat info;
  int fd = open_regular(calls_, path, O_RDWR, &info, &error_);
  if (fd < 0) return -1;
  return take_slot(fd, false, true, true, &info);
}

Handle PosixFileSystem::do_open_write(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  struct stat info;
  int fd = open_regular(calls_, path, O_WRONLY | O_CREAT | O_TRUNC, &info,
                        &error_);
  if (fd < 0) return -1;
  return take_slot(fd, false, true, false, &info);
}

// What stands under path, not following a link there.
static FileKind kind_under(FileCalls& calls, const std::string& path) {
  struct stat info;
  if (calls.lstat(path.c_str(), &info) != 0) return FileKind::kNone;
  if (S_ISLNK(info.st_mode)) return FileKind::kSymbolicLink;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  return S_ISREG(info.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

Handle PosixFileSystem::do_open_write_keep(const char* name, uint32_t permissions,
                                      FileKind* found) {
  return open_kept(name, permissions, found, false);
}

Handle PosixFileSystem::do_open_append(const char* name, uint32_t permissions,
                                  FileKind* found) {
  return open_kept(name, permissions, found, true);
}

Handle PosixFileSystem::open_kept(const char* name, uint32_t permissions,
                                FileKind* found, bool append) {
  *found = FileKind::kNone;
  std::string path;
  if (!path_of(name, &path)) return -1;
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : 0);
  // A file removed between the two opens is created after all; one that
  // keeps coming and going is given up on.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // A file made here and now is a regular one, and its open never waits:
    // it needs no examining.
    int fd = calls_.open(path.c_str(), flags | O_CREAT | O_EXCL,
                         static_cast<mode_t>(permissions & 0777));
    struct stat info;
    const bool existed = fd < 0 && errno == EEXIST;
    if (existed) {
      // One that is there may be a FIFO, whose open would wait for its
      // other end.
      fd = calls_.open(path.c_str(), flags | O_NONBLOCK, 0);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) {
      error_ = errno;
      *found = kind_under(calls_, path);
      return -1;
    }
    if (existed) {
      if (calls_.fstat(fd, &info) != 0) {
        error_ = errno;
        calls_.close(fd);
        return -1;
      }
      if (!S_ISREG(info.st_mode)) {
        error_ = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        *found =
            S_ISDIR(info.st_mode) ? FileKind::kDirectory : FileKind::kOther;
        calls_.close(fd);
        return -1;
      }
      // Writes wait for the disk as usual: the open's own status flags,
      // without O_NONBLOCK.
      if (calls_.fcntl(fd, F_SETFL, flags) == -1) {
        error_ = errno;
        calls_.close(fd);
        return -1;
      }
    }
    *found = existed ? FileKind::kRegular : FileKind::kNone;
    const Handle handle =
        take_slot(fd, false, true, false, existed ? &info : nullptr);
    if (handle > 0) slots_[handle - kFirstHandle].append = append;
    return handle;
  }
  error_ = ENOENT;
  return -1;
}

Handle PosixFileSystem::do_open_read_no_follow(const char* name, FileKind* found) {
  *found = FileKind::kNone;
  std::string path;
  if (!path_of(name, &path)) return -1;
  struct stat info;
  const int fd =
      open_regular(calls_, path, O_RDONLY | O_NOFOLLOW, &info, &error_);
  if (fd < 0) {
    // What stood in the way: a link under the name gives ELOOP. Nothing
    // was there when the open looked, whatever came since.
    if (error_ != ENOENT) *found = kind_under(calls_, path);
    return -1;
  }
  *found = FileKind::kRegular;
  return take_slot(fd, false, false, true, &info);
}

// The random part of a temporary file's name: twelve of these 64 letters
// carry 72 bits, far more than anyone could try in advance.
static constexpr char kNameLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static constexpr int kRandomLetters = 12;
// Names found taken before the create gives up: by chance even a second
// one never is.
static constexpr int kNameAttempts = 100;

Handle PosixFileSystem::do_create_temporary(const char* directory_and_prefix,
                                       std::string* name) {
  std::string prefix;
  if (!path_of(directory_and_prefix, &prefix)) return -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    unsigned char random[kRandomLetters];
    if (calls_.getentropy(random, sizeof random) != 0) {
      error_ = errno;
      return -1;
    }
    std::string suffix;
    for (unsigned char byte : random) suffix += kNameLetters[byte % 64];
    const std::string path = prefix + suffix;
    // O_EXCL makes the file here and now, never one that exists, and with
    // O_NOFOLLOW never one that a link under the name points to.
    const int fd = calls_.open(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
        0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error_ = errno;
      return -1;
    }
    const Handle handle = take_slot(fd, false, true, false);
    if (handle < 0) {
      calls_.unlink(path.c_str());
      return -1;
    }
    *name = directory_and_prefix + suffix;
    return handle;
  }
  error_ = EEXIST;
  return -1;
}

ssize_t PosixFileSystem::fill_window(Slot& slot) {
  for (;;) {
    ssize_t got = calls_.pread(slot.fd, slot.window.get(), kWindowBytes,
                               slot.position);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      slot.window_length = 0;
      return -1;
    }
    slot.window_start = slot.position;
    slot.window_length = static_cast<size_t>(got);
    return got;
  }
}

ssize_t PosixFileSystem::read_bytes(Slot& slot, uint8_t* buffer, size_t count) {
  size_t done = 0;
  // A pipe gives what its writer has written so far: read on to the count
  // or the end.
  while (slot.stream && done < count) {
    const ssize_t got = calls_.read(slot.fd, buffer + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (slot.stream) return static_cast<ssize_t>(done);
  while (done < count) {
    const off_t ahead = slot.position - slot.window_start;
    if (ahead >= 0 && static_cast<size_t>(ahead) < slot.window_length) {
      const size_t n = std::min(count - done,
                                slot.window_length - static_cast<size_t>(ahead));
      std::memcpy(buffer + done, slot.window.get() + ahead, n);
      done += n;
      slot.position += static_cast<off_t>(n);
      continue;
    }
    ssize_t got;
    // A read of half a window or more goes straight into the caller's
    // buffer: passing it through the window would only copy it twice. So
    // does every read of a text handle: the list is read whole, in one
    // read of a buffer, and a window would only cost it pages and a copy.
    if (slot.text || count - done >= kWindowBytes / 2 || !has_window(slot)) {
      got = calls_.pread(slot.fd, buffer + done, count - done, slot.position);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      if (got > 0) {
        done += static_cast<size_t>(got);
        slot.position += got;
      }
    } else {
      got = fill_window(slot);
    }
    if (got < 0) return -1;
    if (got == 0) break;
  }
  return static_cast<ssize_t>(done);
}

int32_t PosixFileSystem::do_read(Handle handle, uint8_t* buffer, uint16_t count) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!slot->readable) {
    error_ = EBADF;
    return -1;
  }
  // A handle that also writes reads what it wrote: those bytes go first.
  if (!settle(*slot)) return -1;
  if (slot->text && slot->text_ended) return 0;
  ssize_t raw = read_bytes(*slot, buffer, count);
  if (!slot->text || raw <= 0) return static_cast<int32_t>(raw);
  TextModeResult result = apply_text_mode(buffer, static_cast<uint16_t>(raw));
  if (result.ended) slot->text_ended = true;
  return result.length;
}

bool PosixFileSystem::deliver(Slot& slot) {
  if (!slot.pending) return true;
  size_t done = 0;
  int failure = 0;
  while (done < slot.window_length && failure == 0) {
    ssize_t put = calls_.pwrite(slot.fd, slot.window.get() + done,
                                slot.window_length - done,
                                slot.window_start + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) failure = errno;
    if (put == 0) failure = ENOSPC;
    if (put > 0) done += static_cast<size_t>(put);
  }
  slot.pending = false;
  slot.window_length = 0;
  if (failure == 0) return true;
  take_write_error(failure);
  slot.deferred_error = error_;
  return false;
}

bool PosixFileSystem::settle(Slot& slot) {
  if (slot.deferred_error != 0) {
    error_ = slot.deferred_error;
    return false;
  }
  return deliver(slot);
}

ssize_t PosixFileSystem::write_bytes(Slot& slot, const uint8_t* data,
                                   size_t count) {
  size_t done = 0;
  if (slot.append) {
    // One call, so that the bytes land together at the file's end.
    for (;;) {
      const ssize_t put = calls_.write(slot.fd, data, count);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        take_write_error(put < 0 ? errno : ENOSPC);
        return -1;
      }
      if (static_cast<size_t>(put) < count) error_ = kErrorNoSpace;
      return put;
    }
  }
  // Without a window, and for a write of half a window or more when no
  // bytes wait in it, the bytes go straight to the file.
  if (!has_window(slot) || (!slot.pending && count >= kWindowBytes / 2)) {
    // What the window held from a read no longer stands for the file.
    slot.window_length = 0;
    while (done < count) {
      ssize_t put = calls_.pwrite(slot.fd, data + done, count - done,
                                  slot.position);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        take_write_error(put < 0 ? errno : ENOSPC);
        return done > 0 ? static_cast<ssize_t>(done) : -1;
      }
      done += static_cast<size_t>(put);
      slot.position += put;
    }
    return static_cast<ssize_t>(done);
  }
  while (done < count) {
    if (slot.pending && slot.window_length == kWindowBytes && !deliver(slot)) {
      return -1;
    }
    if (!slot.pending) {
      // Pending bytes always end at the handle's position.
      slot.pending = true;
      slot.window_start = slot.position;
      slot.window_length = 0;
    }
    const size_t n = std::min(count - done, kWindowBytes - slot.window_length);
    std::memcpy(slot.window.get() + slot.window_length, data + done, n);
    slot.window_length += n;
    slot.position += static_cast<off_t>(n);
    done += n;
  }
  return static_cast<ssize_t>(done);
}

PosixFileSystem::Slot* PosixFileSystem::writing_slot(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return nullptr;
  if (!slot->writable) {
    error_ = EBADF;
    return nullptr;
  }
  if (slot->deferred_error != 0) {
    error_ = slot->deferred_error;
    return nullptr;
  }
  return slot;
}

int32_t PosixFileSystem::do_write(Handle handle, const uint8_t* data,
                             uint16_t count) {
  Slot* slot = writing_slot(handle);
  if (slot == nullptr) return -1;
  return static_cast<int32_t>(write_bytes(*slot, data, count));
}

bool PosixFileSystem::copy_in_kernel(Slot& from, Slot& to, size_t count,
                                   size_t* copied, bool* refused) {
  *copied = 0;
  *refused = false;
  while (*copied < count) {
    off_t in = from.position;
    off_t out = to.position;
    ssize_t n = calls_.copy_file_range(from.fd, &in, to.fd, &out,
                                       count - *copied);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      if (error == EXDEV || error == EOPNOTSUPP || error == ENOTSUP ||
          error == ENOSYS || error == EINVAL) {
        *refused = true;
      } else {
        take_write_error(error);
      }
      return false;
    }
    if (n == 0) {
      // Some file systems copy nothing before the end of the file: only
      // a read may say that the source has ended.
      *refused = true;
      return false;
    }
    *copied += static_cast<size_t>(n);
    from.position += n;
    to.position += n;
  }
  return true;
}

int32_t PosixFileSystem::do_copy(Handle from, Handle to, int32_t count) {
  Slot* source = slot_of(from);
  if (source == nullptr) return -1;
  Slot* target = slot_of(to);
  if (target == nullptr) return -1;
  if (!source->readable || source->text || source->stream ||
      !target->writable || source == target) {
    error_ = EBADF;
    return -1;
  }
  if (target->deferred_error != 0) {
    error_ = target->deferred_error;
    return -1;
  }
  if (!settle(*source)) return -1;
  // What a handle that also reads had read ahead is no longer what the
  // file holds once the copy writes.
  if (!target->pending) target->window_length = 0;
  const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
  size_t done = 0;
  bool kernel_refused = false;
  while (done < wanted) {
    const size_t left = wanted - done;
    const off_t ahead = source->position - source->window_start;
    if (ahead >= 0 && static_cast<size_t>(ahead) < source->window_length) {
      // What was read ahead goes through memory.
      const size_t n =
          std::min(left, source->window_length - static_cast<size_t>(ahead));
      if (write_bytes(*target, source->window.get() + ahead, n) !=
          static_cast<ssize_t>(n)) {
        return -1;
      }
      source->position += static_cast<off_t>(n);
      done += n;
      continue;
    }
    if (left >= kWindowBytes && !kernel_refused) {
      if (!settle(*target)) return -1;
      target->window_length = 0;
      size_t copied = 0;
      const bool whole = copy_in_kernel(*source, *target, left, &copied,
                                        &kernel_refused);
      done += copied;
      if (whole) break;  // all of it, or the source has ended
      if (!kernel_refused) return -1;
      continue;
    }
    // A short run, or one the file system will not copy: read it ahead.
    ssize_t got;
    if (has_window(*source)) {
      got = fill_window(*source);
    } else {
      uint8_t piece[4096];
      got = read_bytes(*source, piece, std::min(left, sizeof piece));
      if (got > 0 && write_bytes(*target, piece, static_cast<size_t>(got)) !=
                         got) {
        return -1;
      }
      if (got > 0) done += static_cast<size_t>(got);
    }
    if (got < 0) return -1;
    if (got == 0) break;
  }
  return static_cast<int32_t>(done);
}

int32_t PosixFileSystem::do_seek(Handle handle, int32_t offset, SeekFrom from) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (slot->stream) {
    error_ = ESPIPE;
    return -1;
  }
  if (!settle(*slot)) return -1;
  off_t base = slot->position;
  if (from == SeekFrom::kStart) base = 0;
  if (from == SeekFrom::kEnd) {
    struct stat info;
    if (calls_.fstat(slot->fd, &info) != 0) {
      error_ = errno;
      return -1;
    }
    base = info.st_size;
  }
  const off_t position = base + offset;
  if (position < 0) {
    error_ = EINVAL;
    return -1;
  }
  if (position > INT32_MAX) {
    error_ = EOVERFLOW;
    return -1;
  }
  // Bytes read ahead may have been written since through another handle.
  if (position != slot->position) slot->window_length = 0;
  slot->position = position;
  return static_cast<int32_t>(position);
}

int32_t PosixFileSystem::do_size(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (slot->stream) {
    error_ = ESPIPE;
    return -1;
  }
  if (!settle(*slot)) return -1;
  struct stat info;
  if (calls_.fstat(slot->fd, &info) != 0) {
    error_ = errno;
    return -1;
  }
  if (info.st_size > INT32_MAX) {
    error_ = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(info.st_size);
}

int PosixFileSystem::do_close(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  const bool delivered = settle(*slot);
  const int fd = slot->fd;
  *slot = Slot{};
  if (calls_.close(fd) != 0) {
    if (delivered) error_ = errno;
    return -1;
  }
  return delivered ? 0 : -1;
}

int PosixFileSystem::do_remove(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  if (calls_.unlink(path.c_str()) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixFileSystem::do_truncate(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!slot->writable) {
    error_ = EBADF;
    return -1;
  }
  // Bytes not yet delivered go with the rest, and so does a failure to
  // deliver earlier ones: none of them is wanted any more.
  slot->pending = false;
  slot->window_length = 0;
  slot->deferred_error = 0;
  int result;
  do {
    result = calls_.ftruncate(slot->fd, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    error_ = errno;
    return -1;
  }
  slot->position = 0;
  return 0;
}

int PosixFileSystem::do_flush_to_disk(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!settle(*slot)) return -1;
  if (calls_.fsync(slot->fd) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixFileSystem::do_start_write_back(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  // Only what the system holds is started: the window's pending bytes
  // stay for the flush, so that no write moves ahead of it.
#ifdef SYNC_FILE_RANGE_WRITE
  if (calls_.sync_file_range(slot->fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) {
    error_ = errno;
    return -1;
  }
#endif
  return 0;
}

int PosixFileSystem::do_flush_directory(const char* name) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  std::string::size_type slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".")
                          : slash == 0                 ? std::string("/")
                                                       : path.substr(0, slash);
  int fd = calls_.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    error_ = errno;
    return -1;
  }
  int result = calls_.fsync(fd);
  if (result != 0) error_ = errno;
  // Only read: its close has nothing left to deliver or lose.
  calls_.close(fd);
  return result == 0 ? 0 : -1;
}

LockResult PosixFileSystem::do_lock(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return LockResult::kFailed;
  // flock, not fcntl: its lock belongs to this handle alone, so closing
  // another handle on the same file keeps it.
  int result;
  do {
    result = calls_.flock(slot->fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return LockResult::kTaken;
  error_ = errno;
  return errno == EWOULDBLOCK ? LockResult::kHeld : LockResult::kFailed;
}

// The window lock's byte: past the end of any file the program writes, so
// that it never covers data another tool might lock.
constexpr off_t kWindowLockByte = off_t{1} << 40;

// Sets the window lock of fd to type (F_RDLCK, F_WRLCK, F_UNLCK).
static int set_window_lock(FileCalls& calls, int fd, short type, bool wait) {
  struct flock range{};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kWindowLockByte;
  range.l_len = 1;
  range.l_pid = 0;  // as open file description locks require
  int result;
  do {
    result = calls.fcntl_lock(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  return result;
}

LockResult PosixFileSystem::do_lock_window(Handle handle, WindowLock kind,
                                      bool wait) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return LockResult::kFailed;
  const short type = kind == WindowLock::kShared ? F_RDLCK : F_WRLCK;
  if (set_window_lock(calls_, slot->fd, type, wait) == 0) return LockResult::kTaken;
  error_ = errno;
  return errno == EAGAIN || errno == EACCES ? LockResult::kHeld
                                            : LockResult::kFailed;
}

int PosixFileSystem::do_unlock_window(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (set_window_lock(calls_, slot->fd, F_UNLCK, false) == 0) return 0;
  error_ = errno;
  return -1;
}

int PosixFileSystem::do_identify(Handle handle, FileIdentity* identity) {
  const bool just_opened = handle == opened_;
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (just_opened) {
    // Nothing came between the open's look at the file and this one.
    fill_identity(opened_info_, effective_user(), identity);
    return 0;
  }
  struct stat info;
  if (calls_.fstat(slot->fd, &info) != 0) {
    error_ = errno;
    return -1;
  }
  fill_identity(info, effective_user(), identity);
  return 0;
}

int PosixFileSystem::do_identify_name(const char* name, FileIdentity* identity) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  struct stat info;
  if (calls_.stat(path.c_str(), &info) != 0) {
    error_ = errno;
    return -1;
  }
  fill_identity(info, effective_user(), identity);
  return 0;
}

int PosixFileSystem::do_set_permissions(Handle handle, uint32_t permissions) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  // The umask can only be read by setting it; it is put back at once.
  mode_t umask_bits = ::umask(077);
  ::umask(umask_bits);
  if (calls_.fchmod(slot->fd, static_cast<mode_t>(permissions & 0777) &
                                 ~umask_bits) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixFileSystem::do_set_exact_permissions(Handle handle,
                                         uint32_t permissions) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (calls_.fchmod(slot->fd, static_cast<mode_t>(permissions & 07777)) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixFileSystem::on_paths(const char* first, const char* second,
                            int (FileCalls::*call)(const char*,
                                                   const char*)) {
  std::string first_path;
  std::string second_path;
  if (!path_of(first, &first_path) || !path_of(second, &second_path)) {
    return -1;
  }
  if ((calls_.*call)(first_path.c_str(), second_path.c_str()) != 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

int PosixFileSystem::do_rename(const char* from, const char* to) {
  return on_paths(from, to, &FileCalls::rename);
}

int PosixFileSystem::do_link(const char* existing, const char* name) {
  return on_paths(existing, name, &FileCalls::link);
}

int PosixFileSystem::do_read_link(const char* name, std::string* target) {
  std::string path;
  if (!path_of(name, &path)) return -1;
  char held[4096];
  const ssize_t length = calls_.readlink(path.c_str(), held, sizeof held);
  if (length < 0) {
    error_ = errno;
    return -1;
  }
  if (static_cast<size_t>(length) == sizeof held) {
    error_ = ENAMETOOLONG;
    return -1;
  }
  target->assign(held, static_cast<size_t>(length));
  return 0;
}

// The signals by which a user or the system asks a program to stop.
static sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

void PosixSignals::hold_signals() {
  if (signals_held_) return;
  sigset_t set = stop_signals();
  if (::sigprocmask(SIG_BLOCK, &set, &mask_before_hold_) == 0) {
    signals_held_ = true;
  }
}

int PosixSignals::release_signals() {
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

void PosixMemory::set_reserve(uint8_t* block, size_t bytes) {
  reserve_ = block;
  reserve_bytes_ = block != nullptr ? bytes : 0;
  reserve_used_ = 0;
  reserve_blocks_ = 0;
}

uint8_t* PosixMemory::allocate(int32_t bytes) {
  if (bytes <= 0) return nullptr;
  const size_t room = reserved_bytes(static_cast<size_t>(bytes));
  if (room <= reserve_bytes_ - reserve_used_) {
    uint8_t* block = reserve_ + reserve_used_;
    reserve_used_ += room;
    ++reserve_blocks_;
    return block;
  }
  return new (std::nothrow) uint8_t[bytes];
}

void PosixMemory::release(uint8_t* block) {
  // Compared as addresses: a block of the free store is no part of the
  // reserve.
  const auto at = reinterpret_cast<uintptr_t>(block);
  const auto start = reinterpret_cast<uintptr_t>(reserve_);
  if (block != nullptr && at >= start && at - start < reserve_bytes_) {
    if (--reserve_blocks_ == 0) reserve_used_ = 0;
    return;
  }
  delete[] block;
}

}  // namespace dorvant
