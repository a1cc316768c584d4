// A FileSystem that passes every call to another one unchanged, made from
// the operation list. A file system that changes a few calls (records
// them, fails them, refuses them) derives from it and overrides only
// those; the rest reach the inner file system as they are, also the calls
// added to the list later.
#ifndef DORVANT_PLATFORM_FORWARDING_FILE_SYSTEM_H_
#define DORVANT_PLATFORM_FORWARDING_FILE_SYSTEM_H_

#include <string>
#include <type_traits>

#include "platform/file_system.h"
#include "platform/operation.h"

namespace dorvant {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

 protected:
  // pass_<call>: the call made on the inner file system itself, for a
  // derived file system that changes what comes before or after it.
#define DORVANT_FORWARD_CALL(operation, call, Result, parameters, arguments, \
                             effect)                                         \
  Result do_##call parameters override {                                     \
    forwarding();                                                            \
    return inner_.do_##call arguments;                                       \
  }                                                                          \
  Result pass_##call parameters { return inner_.do_##call arguments; }
  DORVANT_FILE_CALLS(DORVANT_FORWARD_CALL)
#undef DORVANT_FORWARD_CALL

  int do_last_error() const override { return inner_.do_last_error(); }
  std::string do_error_text() const override { return inner_.do_error_text(); }
  std::string do_path_behind(const char* name) override {
    forwarding();
    return inner_.do_path_behind(name);
  }

  // What a call gives when it fails: -1, or kFailed for a lock.
  template <typename Result>
  static Result failure() {
    if constexpr (std::is_same_v<Result, LockResult>) {
      return LockResult::kFailed;
    } else {
      return static_cast<Result>(-1);
    }
  }
  // Sets what an open found (any FileKind* among arguments) to nothing
  // there, as a call that fails before it looks must.
  template <typename... Arguments>
  static void found_nothing(Arguments... arguments) {
    (found_nothing_in(arguments), ...);
  }

  FileSystem& inner() { return inner_; }
  const FileSystem& inner() const { return inner_; }
  // Called before each call passed on unchanged: a derived file system
  // that keeps state about the last call (a failure of its own) resets it.
  virtual void forwarding() {}

 private:
  static void found_nothing_in(FileKind* found) { *found = FileKind::kNone; }
  template <typename Other>
  static void found_nothing_in(Other) {}

  FileSystem& inner_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FORWARDING_FILE_SYSTEM_H_
