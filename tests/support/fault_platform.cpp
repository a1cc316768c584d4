#include "support/fault_platform.h"

#include <cerrno>
#include <cstring>

namespace dorvant::testing {

const char* op_name(Op op) {
  switch (op) {
    case Op::kOpenRead: return "open_read";
    case Op::kOpenWrite: return "open_write";
    case Op::kRead: return "read";
    case Op::kWrite: return "write";
    case Op::kCopy: return "copy";
    case Op::kSeek: return "seek";
    case Op::kSize: return "size";
    case Op::kClose: return "close";
    case Op::kRemove: return "remove";
    case Op::kFlush: return "flush";
    case Op::kFlushDirectory: return "flush_directory";
    case Op::kAllocate: return "allocate";
    case Op::kOpenWriteKeep: return "open_write_keep";
    case Op::kOpenAppend: return "open_append";
    case Op::kLock: return "lock";
    case Op::kIdentify: return "identify";
    case Op::kSetPermissions: return "set_permissions";
    case Op::kRename: return "rename";
    case Op::kLink: return "link";
    case Op::kReadLink: return "read_link";
    case Op::kTruncate: return "truncate";
    case Op::kLockWindow: return "lock_window";
    case Op::kUnlockWindow: return "unlock_window";
    case Op::kCreateTemporary: return "create_temporary";
    case Op::kSetExactPermissions: return "set_exact_permissions";
    case Op::kOpenUpdate: return "open_update";
    case Op::kOpenReadNoFollow: return "open_read_no_follow";
  }
  return "?";
}

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::kNone: return "none";
    case Fault::kFail: return "fail";
    case Fault::kShort: return "short";
    case Fault::kDiskFull: return "disk full";
  }
  return "?";
}

Fault FaultPlatform::next(Op op) {
  ++count_;
  if (hook_) hook_(count_, op);
  if (fail_from_ > 0 && count_ >= fail_from_) {
    injected_error_ = EIO;
    return Fault::kFail;
  }
  if (count_ == also_fail_at_ && also_fault_ != Fault::kNone) {
    injected_error_ = also_fault_ == Fault::kDiskFull ? kErrorNoSpace : EIO;
    return also_fault_;
  }
  if (count_ != fail_at_) return Fault::kNone;
  injected_error_ = chosen_error_ != 0             ? chosen_error_
                    : fault_ == Fault::kDiskFull ? kErrorNoSpace
                                                 : EIO;
  return fault_;
}

FaultPlatform::OpenFile* FaultPlatform::open_file(Handle handle) {
  for (OpenFile& file : open_) {
    if (file.handle == handle) return &file;
  }
  return nullptr;
}

void FaultPlatform::record(Op op, std::string name, Handle handle,
                           long result) {
  OpRecord record{op, std::move(name), handle, result};
  if (const OpenFile* file = open_file(handle)) {
    if (record.name.empty()) record.name = file->name;
    record.opened_by = file->opened_by;
    record.position = file->position;
  }
  log_.push_back(std::move(record));
}

Handle FaultPlatform::opened(Op op, const char* name, Handle handle,
                             bool text) {
  if (handle > 0) open_.push_back(OpenFile{handle, name, op, text, 0});
  record(op, name, handle, handle);
  log_.back().opened_by = op;
  return handle;
}

void FaultPlatform::moved(Handle handle, int32_t count) {
  OpenFile* file = open_file(handle);
  if (file == nullptr || count <= 0 || file->position < 0) return;
  // A text-mode read delivers fewer bytes than it took from the file.
  file->position = file->text ? -1 : file->position + count;
}

Handle FaultPlatform::open_read(const char* name, ReadMode mode) {
  Handle result = next(Op::kOpenRead) == Fault::kNone
                      ? inner().open_read(name, mode)
                      : Handle{-1};
  return opened(Op::kOpenRead, name, result, mode == ReadMode::kText);
}

Handle FaultPlatform::open_write(const char* name) {
  Handle result = next(Op::kOpenWrite) == Fault::kNone
                      ? inner().open_write(name)
                      : Handle{-1};
  return opened(Op::kOpenWrite, name, result);
}

Handle FaultPlatform::open_update(const char* name) {
  Handle result = next(Op::kOpenUpdate) == Fault::kNone
                      ? inner().open_update(name)
                      : Handle{-1};
  return opened(Op::kOpenUpdate, name, result);
}

Handle FaultPlatform::open_read_no_follow(const char* name, FileKind* found) {
  *found = FileKind::kNone;
  Handle result = next(Op::kOpenReadNoFollow) == Fault::kNone
                      ? inner().open_read_no_follow(name, found)
                      : Handle{-1};
  return opened(Op::kOpenReadNoFollow, name, result);
}

std::string FaultPlatform::recorded_name(const std::string& name) const {
  for (const auto& [made, prefix] : temporaries_) {
    if (made == name) return prefix;
  }
  return name;
}

Handle FaultPlatform::open_write_keep(const char* name, uint32_t permissions,
                                      FileKind* found) {
  *found = FileKind::kNone;
  Handle result = next(Op::kOpenWriteKeep) == Fault::kNone
                      ? inner().open_write_keep(name, permissions, found)
                      : Handle{-1};
  return opened(Op::kOpenWriteKeep, name, result);
}

Handle FaultPlatform::open_append(const char* name, uint32_t permissions,
                                  FileKind* found) {
  *found = FileKind::kNone;
  Handle result = next(Op::kOpenAppend) == Fault::kNone
                      ? inner().open_append(name, permissions, found)
                      : Handle{-1};
  opened(Op::kOpenAppend, name, result);
  // Its writes land at the file's end, wherever that is.
  if (result > 0) open_file(result)->position = -1;
  return result;
}

Handle FaultPlatform::create_temporary(const char* directory_and_prefix,
                                       std::string* name) {
  Handle result =
      next(Op::kCreateTemporary) == Fault::kNone
          ? inner().create_temporary(directory_and_prefix, name)
          : Handle{-1};
  if (result > 0) temporaries_.emplace_back(*name, directory_and_prefix);
  return opened(Op::kCreateTemporary, directory_and_prefix, result);
}

int32_t FaultPlatform::read(Handle handle, uint8_t* buffer, uint16_t count) {
  Fault fault = next(Op::kRead);
  int32_t result;
  if (fault == Fault::kNone) {
    result = inner().read(handle, buffer, count);
  } else if (fault == Fault::kShort && count > 1) {
    result = inner().read(handle, buffer, static_cast<uint16_t>(count / 2));
  } else {
    result = -1;
  }
  record(Op::kRead, "", handle, result);
  moved(handle, result);
  return result;
}

int32_t FaultPlatform::write(Handle handle, const uint8_t* data,
                             uint16_t count) {
  Fault fault = next(Op::kWrite);
  int32_t result;
  if (fault == Fault::kNone) {
    result = inner().write(handle, data, count);
  } else if (fault == Fault::kShort && count > 1) {
    // A disk that fills up stores what fits and gives the smaller count.
    result = inner().write(handle, data, static_cast<uint16_t>(count / 2));
    injected_error_ = kErrorNoSpace;
  } else {
    result = -1;
  }
  record(Op::kWrite, "", handle, result);
  moved(handle, result);
  return result;
}

int32_t FaultPlatform::copy(Handle from, Handle to, int32_t count) {
  Fault fault = next(Op::kCopy);
  int32_t result;
  if (fault == Fault::kNone) {
    result = inner().copy(from, to, count);
  } else if (fault == Fault::kShort && count > 1) {
    result = inner().copy(from, to, count / 2);
  } else {
    result = -1;
  }
  // Named by the file written, as a write is.
  record(Op::kCopy, "", to, result);
  moved(from, result);
  moved(to, result);
  return result;
}

int32_t FaultPlatform::seek(Handle handle, int32_t offset, SeekFrom from) {
  int32_t result = next(Op::kSeek) == Fault::kNone
                       ? inner().seek(handle, offset, from)
                       : -1;
  if (OpenFile* file = open_file(handle)) {
    file->position = result < 0 ? -1 : result;
  }
  record(Op::kSeek, "", handle, result);
  return result;
}

int32_t FaultPlatform::size(Handle handle) {
  int32_t result =
      next(Op::kSize) == Fault::kNone ? inner().size(handle) : -1;
  record(Op::kSize, "", handle, result);
  return result;
}

int FaultPlatform::close(Handle handle) {
  Fault fault = next(Op::kClose);
  // A failed close still releases the handle, as on POSIX.
  int result = inner().close(handle);
  if (fault != Fault::kNone) result = -1;
  record(Op::kClose, "", handle, result);
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->handle == handle) {
      open_.erase(it);
      break;
    }
  }
  return result;
}

int FaultPlatform::remove(const char* name) {
  int result = next(Op::kRemove) == Fault::kNone ? inner().remove(name) : -1;
  record(Op::kRemove, recorded_name(name), 0, result);
  return result;
}

int FaultPlatform::truncate(Handle handle) {
  int result =
      next(Op::kTruncate) == Fault::kNone ? inner().truncate(handle) : -1;
  if (OpenFile* file = open_file(handle); file != nullptr && result == 0) {
    file->position = 0;
  }
  record(Op::kTruncate, "", handle, result);
  return result;
}

int FaultPlatform::flush_to_disk(Handle handle) {
  int result =
      next(Op::kFlush) == Fault::kNone ? inner().flush_to_disk(handle) : -1;
  record(Op::kFlush, "", handle, result);
  return result;
}

int FaultPlatform::flush_directory(const char* name) {
  int result = next(Op::kFlushDirectory) == Fault::kNone
                   ? inner().flush_directory(name)
                   : -1;
  record(Op::kFlushDirectory, name, 0, result);
  return result;
}

LockResult FaultPlatform::lock(Handle handle) {
  LockResult result = next(Op::kLock) == Fault::kNone ? inner().lock(handle)
                                                      : LockResult::kFailed;
  record(Op::kLock, "", handle, static_cast<long>(result));
  return result;
}

LockResult FaultPlatform::lock_window(Handle handle, WindowLock kind,
                                      bool wait) {
  LockResult result = next(Op::kLockWindow) == Fault::kNone
                          ? inner().lock_window(handle, kind, wait)
                          : LockResult::kFailed;
  record(Op::kLockWindow, "", handle, static_cast<long>(result));
  return result;
}

int FaultPlatform::unlock_window(Handle handle) {
  int result = next(Op::kUnlockWindow) == Fault::kNone
                   ? inner().unlock_window(handle)
                   : -1;
  record(Op::kUnlockWindow, "", handle, result);
  return result;
}

int FaultPlatform::identify(Handle handle, FileIdentity* identity) {
  int result = next(Op::kIdentify) == Fault::kNone
                   ? inner().identify(handle, identity)
                   : -1;
  record(Op::kIdentify, "", handle, result);
  return result;
}

int FaultPlatform::identify_name(const char* name, FileIdentity* identity) {
  int result = next(Op::kIdentify) == Fault::kNone
                   ? inner().identify_name(name, identity)
                   : -1;
  record(Op::kIdentify, name, 0, result);
  return result;
}

int FaultPlatform::set_permissions(Handle handle, uint32_t permissions) {
  int result = next(Op::kSetPermissions) == Fault::kNone
                   ? inner().set_permissions(handle, permissions)
                   : -1;
  record(Op::kSetPermissions, "", handle, result);
  return result;
}

int FaultPlatform::set_exact_permissions(Handle handle,
                                         uint32_t permissions) {
  int result = next(Op::kSetExactPermissions) == Fault::kNone
                   ? inner().set_exact_permissions(handle, permissions)
                   : -1;
  record(Op::kSetExactPermissions, "", handle, result);
  return result;
}

int FaultPlatform::rename(const char* from, const char* to) {
  int result =
      next(Op::kRename) == Fault::kNone ? inner().rename(from, to) : -1;
  record(Op::kRename, to, 0, result);
  if (result == 0) {
    const std::string moved_from = recorded_name(from);
    for (OpenFile& file : open_) {
      if (file.name == moved_from) file.name = to;
    }
  }
  return result;
}

int FaultPlatform::link(const char* existing, const char* name) {
  int result =
      next(Op::kLink) == Fault::kNone ? inner().link(existing, name) : -1;
  record(Op::kLink, name, 0, result);
  return result;
}

int FaultPlatform::read_link(const char* name, std::string* target) {
  int result = next(Op::kReadLink) == Fault::kNone
                   ? inner().read_link(name, target)
                   : -1;
  record(Op::kReadLink, name, 0, result);
  return result;
}

bool FaultPlatform::failed_last() const {
  return (fail_from_ > 0 && count_ >= fail_from_) ||
         (count_ == fail_at_ && fault_ != Fault::kNone) ||
         (count_ == also_fail_at_ && also_fault_ != Fault::kNone);
}

int FaultPlatform::last_error() const {
  return failed_last() ? injected_error_ : inner().last_error();
}

std::string FaultPlatform::error_text() const {
  return failed_last() ? std::strerror(injected_error_) : inner().error_text();
}

uint8_t* FaultPlatform::allocate(int32_t bytes) {
  uint8_t* result =
      next(Op::kAllocate) == Fault::kNone ? inner().allocate(bytes) : nullptr;
  record(Op::kAllocate, "", 0, result != nullptr);
  return result;
}

}  // namespace dorvant::testing
