/*
 * Turns the raw results of a file system's do_ calls on one handle into Status values. Each
 * operation passes handle_ to files_ and judges what comes back: counts, positions and sizes fail
 * below 0, plain calls succeed at exactly 0, and the two locks give a LockResult. handle_ also
 * records ownership: moves and close() set it to 0, so that a handle passed between objects is
 * closed by its last owner alone.
 */
#include "platform/file.h"

#include "platform/file_system.h"

namespace dorvant {

File::File(FileSystem& files, Handle handle, std::string name)
    : files_(&files), handle_(handle), name_(std::move(name)) {}

File::File(File&& other) noexcept
    : files_(other.files_),
      handle_(other.handle_),
      name_(std::move(other.name_)) {
  // Zero makes is_open() false in the moved-from object, whose destructor then leaves the handle
  // to its new owner.
  other.handle_ = 0;
}

File& File::operator=(File&& other) noexcept {
  // Moving a File onto itself would otherwise close its own file and then zero its handle.
  if (this != &other) {
    // The file this one held goes as it would out of scope.
    if (is_open()) files_->do_close(handle_);
    // The file system moves along with the handle, which means something only to the one that gave
    // it.
    files_ = other.files_;
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    other.handle_ = 0;
  }
  return *this;
}

File::~File() {
  // The test also spares a default-made File, whose files_ is null.
  if (is_open()) files_->do_close(handle_);
}

// Must directly follow the failing call: another failure on the same file system in between would
// replace the reason.
Status File::failed(Operation operation) {
  return Status::failed(*files_, operation, name_);
}

Status File::failure(Operation operation, std::string reason) {
  return Status::failed(*files_, operation, name_, std::move(reason));
}

Status File::ended_early(int32_t got, int32_t count) {
  return Status::ended_early(*files_, name_, got, count);
}

Status File::fault(const char* wording, std::string reason) {
  return Status::found(*files_, wording, name_, std::move(reason));
}

Status File::read(uint8_t* buffer, uint16_t count, int32_t* got) {
  *got = files_->do_read(handle_, buffer, count);
  if (*got >= 0) return Status();
  *got = 0;
  // *got is already 0 here, so a caller adding up counts never adds a negative one.
  return failed(Operation::kRead);
}

Status File::read_exactly(uint8_t* buffer, uint16_t count) {
  const int32_t got = files_->do_read(handle_, buffer, count);
  if (got < 0) return failed(Operation::kRead);
  // One call is made and a short count is taken as the end: 10 bytes delivered of 16 give
  // ended_early(10, 16).
  if (got < count) return ended_early(got, count);
  return Status();
}

Status File::write(const uint8_t* data, uint16_t count, int32_t* put) {
  const int32_t stored = files_->do_write(handle_, data, count);
  // Set before either failure returns: 300 bytes stored of 512 give *put 300 and stored_part, a
  // result of -1 gives 0 and the plain failure.
  if (put != nullptr) *put = stored < 0 ? 0 : stored;
  if (stored < 0) return failed(Operation::kWrite);
  if (stored < count) return Status::stored_part(*files_, name_, stored, count);
  return Status();
}

Status File::copy_from(File& from, int32_t count, int32_t* copied) {
  *copied = files_->do_copy(from.handle_, handle_, count);
  if (*copied >= 0) return Status();
  *copied = 0;
  Status status = failed(Operation::kCopy);
  if (!from.name_.empty()) status.with_other(*files_, from.name_);
  return status;
}

Status File::seek(int32_t offset, SeekFrom from, int32_t* position) {
  const int32_t now = files_->do_seek(handle_, offset, from);
  // Unlike the count in read(), a failed position goes out negative as it came.
  if (position != nullptr) *position = now;
  return now < 0 ? failed(Operation::kSeek) : Status();
}

Status File::size(int32_t* bytes) {
  *bytes = files_->do_size(handle_);
  return *bytes < 0 ? failed(Operation::kSize) : Status();
}

Status File::truncate() {
  return files_->do_truncate(handle_) == 0 ? Status()
                                            : failed(Operation::kTruncate);
}

Status File::flush() {
  return files_->do_flush_to_disk(handle_) == 0 ? Status()
                                                 : failed(Operation::kFlush);
}

Status File::start_write_back() {
  return files_->do_start_write_back(handle_) == 0
             ? Status()
             : failed(Operation::kStartWriteBack);
}

Status File::lock(bool* held) {
  const LockResult result = files_->do_lock(handle_);
  // True only when another holds the lock; a lock taken here leaves *held false.
  if (held != nullptr) *held = result == LockResult::kHeld;
  if (result == LockResult::kTaken) return Status();
  return Status::not_locked(*files_, Operation::kLock, name_,
                            result == LockResult::kHeld);
}

Status File::lock_window(WindowLock kind, bool wait, bool* held) {
  const LockResult result = files_->do_lock_window(handle_, kind, wait);
  if (held != nullptr) *held = result == LockResult::kHeld;
  if (result == LockResult::kTaken) return Status();
  return Status::not_locked(*files_, Operation::kLockWindow, name_,
                            result == LockResult::kHeld);
}

Status File::unlock_window() {
  return files_->do_unlock_window(handle_) == 0
             ? Status()
             : failed(Operation::kUnlockWindow);
}

Status File::identify(FileIdentity* identity) {
  return files_->do_identify(handle_, identity) == 0
             ? Status()
             : failed(Operation::kIdentify);
}

Status File::set_permissions(uint32_t permissions) {
  return files_->do_set_permissions(handle_, permissions) == 0
             ? Status()
             : failed(Operation::kSetPermissions);
}

Status File::set_exact_permissions(uint32_t permissions) {
  return files_->do_set_exact_permissions(handle_, permissions) == 0
             ? Status()
             : failed(Operation::kSetExactPermissions);
}

Status File::close() {
  if (!is_open()) return Status();
  const Handle handle = handle_;
  // The handle is given up before the call, so a failed close still leaves the File closed and the
  // destructor does not try again. name_ stays for the failure's message.
  handle_ = 0;
  return files_->do_close(handle) == 0 ? Status() : failed(Operation::kClose);
}

}  // namespace dorvant
