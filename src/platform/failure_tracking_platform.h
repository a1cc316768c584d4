// A Platform that passes every call to another one and remembers the
// operation that went wrong last, with the file it concerned and the
// system's reason, so that a failure can be explained after the fact.
//
// The record is the last thing that went wrong since the run last moved
// on: a later open, read, write, copy, emptying, flush, removal, lock or
// change of permission bits that succeeds clears it. What only looks or
// tidies up does not: a seek, a size, an identity (the way out of a
// failure seeks back, unlocks and closes), an unlock, a close, and an
// allocation (the run asks for both buffers before it looks at either). A write that stores fewer
// bytes than asked has gone wrong; a read that delivers some bytes but
// fewer than asked is recorded as short, since only its caller knows
// whether it wanted them all (the end of a file gives 0).
#ifndef DORVANT_PLATFORM_FAILURE_TRACKING_PLATFORM_H_
#define DORVANT_PLATFORM_FAILURE_TRACKING_PLATFORM_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding_platform.h"

namespace dorvant {

struct FailedOperation {
  // "open", "create", "read", ..., or with %s where the file goes:
  // "flush %s to the disk".
  std::string operation;
  std::string name;       // the program's name for the file ("" if none)
  std::string path;       // the file on this system; "" if no drive
  std::string reason;     // the system's words
  bool short_read = false;
};

class FailureTrackingPlatform : public ForwardingPlatform {
 public:
  explicit FailureTrackingPlatform(Platform& inner)
      : ForwardingPlatform(inner) {}

  // The operation that went wrong last, or nullptr.
  const FailedOperation* last_failure() const {
    return failed_ ? &failure_ : nullptr;
  }
  // The program's name for the file behind an open handle ("" if none).
  std::string name_of(Handle handle) const;

  Handle open_read(const char* name, ReadMode mode) override;
  Handle open_write(const char* name) override;
  Handle open_update(const char* name) override;
  Handle open_read_no_follow(const char* name, FileKind* found) override;
  Handle open_write_keep(const char* name, uint32_t permissions,
                         FileKind* found) override;
  // A failure names the directory and prefix of the name it would have had.
  Handle open_append(const char* name, uint32_t permissions,
                     FileKind* found) override;
  Handle create_temporary(const char* directory_and_prefix,
                          std::string* name) override;
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override;
  int32_t write(Handle handle, const uint8_t* data, uint16_t count) override;
  int32_t copy(Handle from, Handle to, int32_t count) override;
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override;
  int32_t size(Handle handle) override;
  int close(Handle handle) override;
  int remove(const char* name) override;
  int truncate(Handle handle) override;
  int flush_to_disk(Handle handle) override;
  int flush_directory(const char* name) override;
  // A lock that another holds is recorded as a failure with that reason.
  LockResult lock(Handle handle) override;
  // As lock; a wait that ends with the lock taken is no failure.
  LockResult lock_window(Handle handle, WindowLock kind, bool wait) override;
  int unlock_window(Handle handle) override;
  int identify(Handle handle, FileIdentity* identity) override;
  int identify_name(const char* name, FileIdentity* identity) override;
  int set_permissions(Handle handle, uint32_t permissions) override;
  int set_exact_permissions(Handle handle, uint32_t permissions) override;
  // A handle opened under from is named to afterwards.
  int rename(const char* from, const char* to) override;
  int link(const char* existing, const char* name) override;
  uint8_t* allocate(int32_t bytes) override;

 private:
  // Records a failure of operation on the named file; a non-empty detail
  // is added to the system's reason.
  void failed(const char* operation, const std::string& name,
              const std::string& detail = "");
  // Records the outcome of a lock: one held by another, with that reason.
  LockResult tracked_lock(LockResult result, Handle handle);
  void came_short(Handle handle, int32_t got, uint16_t count);
  // Records an open and the name behind its handle.
  Handle opened(Handle handle, const char* operation, const char* name);
  // Records result, below 0 for a failure, as the outcome of operation;
  // onward: a success clears the record.
  template <typename Result>
  Result track(Result result, const char* operation, const std::string& name,
               bool onward = true);
  void succeeded() { failed_ = false; }

  bool failed_ = false;
  FailedOperation failure_;
  std::vector<std::pair<Handle, std::string>> names_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FAILURE_TRACKING_PLATFORM_H_
