// The Platform on POSIX: files through file descriptors, drive letters
// through a DriveMap, and the text-mode read rules applied here.
#ifndef DORVANT_PLATFORM_POSIX_PLATFORM_H_
#define DORVANT_PLATFORM_POSIX_PLATFORM_H_

#include <string>

#include "platform/drive_map.h"
#include "platform/platform.h"

namespace dorvant {

class PosixPlatform : public Platform {
 public:
  // Relative names are taken below base ("" for the current directory).
  explicit PosixPlatform(DriveMap drives, std::string base = "");
  ~PosixPlatform() override;

  Handle open_read(const char* name, ReadMode mode) override;
  Handle open_write(const char* name) override;
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override;
  int32_t write(Handle handle, const uint8_t* data, uint16_t count) override;
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override;
  int32_t size(Handle handle) override;
  int close(Handle handle) override;
  int remove(const char* name) override;
  int flush_to_disk(Handle handle) override;
  int flush_directory(const char* name) override;
  int last_error() const override { return error_; }
  std::string error_text() const override;
  std::string path_behind(const char* name) override;
  uint8_t* allocate(uint16_t bytes) override;
  void release(uint8_t* block) override;

 private:
  // Handles start at 5, above the five standard handles of the old system.
  static constexpr int kFirstHandle = 5;
  static constexpr int kSlots = 16;
  struct Slot {
    int fd = -1;
    bool text = false;
    bool text_ended = false;  // a Ctrl-Z has been delivered up to
  };

  Slot* slot_of(Handle handle);
  Handle take_slot(int fd, bool text);
  bool path_of(const char* name, std::string* path);

  DriveMap drives_;
  std::string base_;
  Slot slots_[kSlots];
  int error_ = 0;
  char missing_drive_ = 0;  // the letter of the last drive found missing
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_POSIX_PLATFORM_H_
