// A Platform for a run that must change nothing on the disk: reading and
// examining pass on to another platform; every write, creation, removal
// and change of permission bits is refused; the updaters' lock is granted
// without being taken, so that a reader never keeps a writer waiting. The
// window lock is a reader's: taken shared as asked, refused exclusive. The
// sink handle takes writes and copies and keeps nothing.
#ifndef DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_
#define DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_

#include <string>

#include "platform/forwarding_platform.h"

namespace dorvant {

class ReadOnlyPlatform : public ForwardingPlatform {
 public:
  explicit ReadOnlyPlatform(Platform& inner) : ForwardingPlatform(inner) {}

  Handle open_write(const char*) override { return refuse(); }
  Handle open_update(const char*) override { return refuse(); }
  Handle open_write_keep(const char*, uint32_t, FileKind* found) override {
    *found = FileKind::kNone;
    return refuse();
  }
  Handle open_append(const char*, uint32_t, FileKind* found) override {
    *found = FileKind::kNone;
    return refuse();
  }
  Handle create_temporary(const char*, std::string*) override {
    return refuse();
  }
  int32_t write(Handle, const uint8_t*, uint16_t) override { return refuse(); }
  int32_t copy(Handle, Handle, int32_t) override { return refuse(); }
  int remove(const char*) override { return refuse(); }
  int truncate(Handle) override { return refuse(); }
  int flush_to_disk(Handle) override { return refuse(); }
  int flush_directory(const char*) override { return refuse(); }
  LockResult lock_window(Handle handle, WindowLock kind, bool wait) override {
    if (kind == WindowLock::kExclusive) {
      refuse();
      return LockResult::kFailed;
    }
    return forward().lock_window(handle, kind, wait);
  }
  int set_permissions(Handle, uint32_t) override { return refuse(); }
  int set_exact_permissions(Handle, uint32_t) override { return refuse(); }
  int rename(const char*, const char*) override { return refuse(); }
  int link(const char*, const char*) override { return refuse(); }
  int last_error() const override;
  std::string error_text() const override;

 protected:
  // A call passed on makes the refusal no longer the last failure.
  Platform& forward() override {
    refused_ = false;
    return inner();
  }

 private:
  int refuse() {
    refused_ = true;
    return -1;
  }

  bool refused_ = false;  // the last failure was a refusal of this platform
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_
