// A Platform for a run that must change nothing on the disk: reading and
// examining pass on to another platform's file system; every call that the
// operation list marks as changing the disk (a write, creation, removal,
// rename, flush or change of permission bits) is refused. The updaters'
// lock passes on, as a reader's. The window lock is a reader's: taken
// shared as asked, refused exclusive. The signals and the memory are the
// other platform's.
#ifndef DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_
#define DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_

#include <string>

#include "platform/forwarding_file_system.h"
#include "platform/platform.h"

namespace dorvant {

class ReadOnlyPlatform : public ForwardingFileSystem {
 public:
  explicit ReadOnlyPlatform(Platform& inner)
      : ForwardingFileSystem(inner.files),
        platform_(*this, inner.signals, inner.memory) {}

  // Its Platform names this one: a copy would name the original.
  ReadOnlyPlatform(const ReadOnlyPlatform&) = delete;
  ReadOnlyPlatform& operator=(const ReadOnlyPlatform&) = delete;

  Platform& platform() { return platform_; }
  operator Platform&() { return platform_; }

 protected:
#define DORVANT_READ_ONLY_CALL(operation, call, Result, parameters, arguments, \
                               effect)                                         \
  DORVANT_READ_ONLY_##effect(call, Result, parameters, arguments)
#define DORVANT_READ_ONLY_reads(call, Result, parameters, arguments)
#define DORVANT_READ_ONLY_changes(call, Result, parameters, arguments) \
  Result do_##call parameters override { return refuse<Result> arguments; }
  DORVANT_FILE_CALLS(DORVANT_READ_ONLY_CALL)
#undef DORVANT_READ_ONLY_changes
#undef DORVANT_READ_ONLY_reads
#undef DORVANT_READ_ONLY_CALL

  LockResult do_lock_window(Handle handle, WindowLock kind,
                            bool wait) override {
    if (kind == WindowLock::kExclusive) return refuse<LockResult>();
    return ForwardingFileSystem::do_lock_window(handle, kind, wait);
  }
  int do_last_error() const override;
  std::string do_error_text() const override;

  // A call passed on makes the refusal no longer the last failure.
  void forwarding() override { refused_ = false; }

 private:
  template <typename Result, typename... Arguments>
  Result refuse(Arguments... arguments) {
    found_nothing(arguments...);
    refused_ = true;
    return failure<Result>();
  }

  bool refused_ = false;  // the last failure was a refusal of this platform
  Platform platform_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_
