// A Platform for a run that must change nothing on the disk: reading and
// examining pass on to another platform; every write, creation, removal
// and change of permission bits is refused; a lock is granted without
// being taken, so that a reader never keeps a writer waiting. The sink
// handle takes writes and copies and keeps nothing.
#ifndef DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_
#define DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_

#include <string>

#include "platform/platform.h"

namespace dorvant {

class ReadOnlyPlatform : public Platform {
 public:
  static constexpr Handle kSink = 32000;  // above every handle of a platform

  explicit ReadOnlyPlatform(Platform& inner) : inner_(inner) {}

  Handle open_read(const char* name, ReadMode mode) override {
    return inner_.open_read(name, mode);
  }
  Handle open_write(const char*) override { return refuse(); }
  Handle open_write_keep(const char*) override { return refuse(); }
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override {
    return inner_.read(handle, buffer, count);
  }
  int32_t write(Handle handle, const uint8_t*, uint16_t count) override {
    return handle == kSink ? count : refuse();
  }
  // Into the sink, the source only moves on, as far as it reaches.
  int32_t copy(Handle from, Handle to, int32_t count) override;
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override {
    return handle == kSink ? refuse() : inner_.seek(handle, offset, from);
  }
  int32_t size(Handle handle) override {
    return handle == kSink ? refuse() : inner_.size(handle);
  }
  int close(Handle handle) override {
    return handle == kSink ? 0 : inner_.close(handle);
  }
  int remove(const char*) override { return refuse(); }
  int flush_to_disk(Handle handle) override {
    return handle == kSink ? 0 : refuse();
  }
  int flush_directory(const char*) override { return refuse(); }
  LockResult lock(Handle) override { return LockResult::kTaken; }
  int identify(Handle handle, FileIdentity* identity) override {
    return inner_.identify(handle, identity);
  }
  int identify_name(const char* name, FileIdentity* identity) override {
    return inner_.identify_name(name, identity);
  }
  int set_permissions(Handle, uint32_t) override { return refuse(); }
  void hold_signals() override { inner_.hold_signals(); }
  int release_signals() override { return inner_.release_signals(); }
  int last_error() const override;
  std::string error_text() const override;
  std::string path_behind(const char* name) override {
    return inner_.path_behind(name);
  }
  uint8_t* allocate(uint16_t bytes) override { return inner_.allocate(bytes); }
  void release(uint8_t* block) override { inner_.release(block); }

 private:
  int refuse() {
    refused_ = true;
    return -1;
  }

  Platform& inner_;
  bool refused_ = false;  // the last failure was a refusal of this platform
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_READ_ONLY_PLATFORM_H_
