// A Platform that passes every call to another one unchanged. A platform
// that changes a few calls (records them, fails them, refuses them) derives
// from it and overrides only those; the rest reach the inner platform as
// they are, also the calls added to Platform later.
#ifndef DORVANT_PLATFORM_FORWARDING_PLATFORM_H_
#define DORVANT_PLATFORM_FORWARDING_PLATFORM_H_

#include <string>

#include "platform/platform.h"

namespace dorvant {

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  Handle open_read(const char* name, ReadMode mode) override {
    return inner_.open_read(name, mode);
  }
  Handle open_write(const char* name) override {
    return inner_.open_write(name);
  }
  Handle open_write_keep(const char* name) override {
    return inner_.open_write_keep(name);
  }
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override {
    return inner_.read(handle, buffer, count);
  }
  int32_t write(Handle handle, const uint8_t* data, uint16_t count) override {
    return inner_.write(handle, data, count);
  }
  int32_t copy(Handle from, Handle to, int32_t count) override {
    return inner_.copy(from, to, count);
  }
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override {
    return inner_.seek(handle, offset, from);
  }
  int32_t size(Handle handle) override { return inner_.size(handle); }
  int close(Handle handle) override { return inner_.close(handle); }
  int remove(const char* name) override { return inner_.remove(name); }
  int flush_to_disk(Handle handle) override {
    return inner_.flush_to_disk(handle);
  }
  int flush_directory(const char* name) override {
    return inner_.flush_directory(name);
  }
  LockResult lock(Handle handle) override { return inner_.lock(handle); }
  int identify(Handle handle, FileIdentity* identity) override {
    return inner_.identify(handle, identity);
  }
  int identify_name(const char* name, FileIdentity* identity) override {
    return inner_.identify_name(name, identity);
  }
  int set_permissions(Handle handle, uint32_t permissions) override {
    return inner_.set_permissions(handle, permissions);
  }
  void hold_signals() override { inner_.hold_signals(); }
  int release_signals() override { return inner_.release_signals(); }
  int last_error() const override { return inner_.last_error(); }
  std::string error_text() const override { return inner_.error_text(); }
  std::string path_behind(const char* name) override {
    return inner_.path_behind(name);
  }
  uint8_t* allocate(uint16_t bytes) override { return inner_.allocate(bytes); }
  void release(uint8_t* block) override { inner_.release(block); }

 protected:
  Platform& inner() { return inner_; }
  const Platform& inner() const { return inner_; }

 private:
  Platform& inner_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FORWARDING_PLATFORM_H_
