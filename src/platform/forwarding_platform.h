// A Platform that passes every call to another one unchanged. A platform
// that changes a few calls (records them, fails them, refuses them) derives
// from it and overrides only those; the rest reach the inner platform as
// they are, also the calls added to Platform later.
#ifndef DORVANT_PLATFORM_FORWARDING_PLATFORM_H_
#define DORVANT_PLATFORM_FORWARDING_PLATFORM_H_

#include <string>

#include "platform/platform.h"

namespace dorvant {

// Each call reaches the inner platform with its arguments, result and out-pointers untouched, so
// handles are the inner platform's own and stay valid only there. The non-const calls go through
// forward(), where a derived class can act first; the two const error queries read inner_
// directly.
class ForwardingPlatform : public Platform {
 public:
  // Keeps a reference and takes no ownership: inner must outlive this object.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  Handle open_read(const char* name, ReadMode mode) override {
    // forward() runs before the inner call, once for each call, so state that an override of it
    // resets is already cleared when the inner platform starts.
    return forward().open_read(name, mode);
  }
  Handle open_write(const char* name) override {
    return forward().open_write(name);
  }
  Handle open_write_keep(const char* name, uint32_t permissions,
                         FileKind* found) override {
    return forward().open_write_keep(name, permissions, found);
  }
  Handle open_update(const char* name) override {
    return forward().open_update(name);
  }
  Handle open_read_no_follow(const char* name, FileKind* found) override {
    return forward().open_read_no_follow(name, found);
  }
  Handle open_append(const char* name, uint32_t permissions,
                     FileKind* found) override {
    return forward().open_append(name, permissions, found);
  }
  Handle create_temporary(const char* directory_and_prefix,
                          std::string* name) override {
    return forward().create_temporary(directory_and_prefix, name);
  }
  // count reaches 65535 at most; the wider signed result keeps a full read of 65535 apart from the
  // failure value -1.
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override {
    return forward().read(handle, buffer, count);
  }
  int32_t write(Handle handle, const uint8_t* data, uint16_t count) override {
    return forward().write(handle, data, count);
  }
  int32_t copy(Handle from, Handle to, int32_t count) override {
    return forward().copy(from, to, count);
  }
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override {
    return forward().seek(handle, offset, from);
  }
  int32_t size(Handle handle) override { return forward().size(handle); }
  int close(Handle handle) override { return forward().close(handle); }
  int remove(const char* name) override { return forward().remove(name); }
  int truncate(Handle handle) override { return forward().truncate(handle); }
  int flush_to_disk(Handle handle) override {
    return forward().flush_to_disk(handle);
  }
  int flush_directory(const char* name) override {
    return forward().flush_directory(name);
  }
  LockResult lock(Handle handle) override { return forward().lock(handle); }
  LockResult lock_window(Handle handle, WindowLock kind, bool wait) override {
    return forward().lock_window(handle, kind, wait);
  }
  int unlock_window(Handle handle) override {
    return forward().unlock_window(handle);
  }
  int identify(Handle handle, FileIdentity* identity) override {
    return forward().identify(handle, identity);
  }
  int identify_name(const char* name, FileIdentity* identity) override {
    return forward().identify_name(name, identity);
  }
  int set_permissions(Handle handle, uint32_t permissions) override {
    return forward().set_permissions(handle, permissions);
  }
  int set_exact_permissions(Handle handle, uint32_t permissions) override {
    return forward().set_exact_permissions(handle, permissions);
  }
  int rename(const char* from, const char* to) override {
    return forward().rename(from, to);
  }
  int link(const char* existing, const char* name) override {
    return forward().link(existing, name);
  }
  int read_link(const char* name, std::string* target) override {
    return forward().read_link(name, target);
  }
  void hold_signals() override { forward().hold_signals(); }
  int release_signals() override { return forward().release_signals(); }
  // Asks inner_ itself, since forward() is not const and its override may clear the very failure
  // being asked about.
  int last_error() const override { return inner_.last_error(); }
  // The inner platform's words, not words made from this object's last_error(): a derived class
  // that overrides last_error() alone still gives the inner text here.
  std::string error_text() const override { return inner_.error_text(); }
  // Though only a query, it passes through forward(), so it too resets whatever a derived class
  // keeps about the last call.
  std::string path_behind(const char* name) override {
    return forward().path_behind(name);
  }
  uint8_t* allocate(int32_t bytes) override { return forward().allocate(bytes); }
  // Takes the same route as allocate(), so a block goes back to the platform that gave it.
  void release(uint8_t* block) override { forward().release(block); }

 protected:
  // Reaches the inner platform without running forward(), for a derived class that must leave its
  // last-call state alone.
  Platform& inner() { return inner_; }
  const Platform& inner() const { return inner_; }
  // The platform that each call passes on to; a derived platform that
  // keeps state about the last call (a failure of its own) resets it here.
  virtual Platform& forward() { return inner_; }

 private:
  // Being a reference, it cannot be pointed elsewhere later, and a copy of this object shares the
  // same inner platform.
  Platform& inner_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FORWARDING_PLATFORM_H_
