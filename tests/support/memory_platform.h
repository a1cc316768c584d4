// A Platform whose files live in memory, for fuzzing whole runs without a
// disk. There is one drive, C: a name with "C:" in front and the bare name
// are the same file; any other drive letter does not exist. Reads and
// writes behave as PosixPlatform's do: a read delivers all it is asked for
// up to the end of the file, text mode applies the same rules.
#ifndef DORVANT_TESTS_SUPPORT_MEMORY_PLATFORM_H_
#define DORVANT_TESTS_SUPPORT_MEMORY_PLATFORM_H_

#include <map>
#include <string>

#include "platform/platform.h"

namespace dorvant::testing {

class MemoryPlatform : public Platform {
 public:
  // The files by their bare names ("KALDER.DIC"); a test fills and reads
  // this directly.
  std::map<std::string, std::string>& files() { return files_; }
  bool exists(const std::string& name) const { return files_.count(name) > 0; }
  std::string contents(const std::string& name) const;
  // Handles that are still open (a run must leave none).
  int open_handles() const;

  Handle open_read(const char* name, ReadMode mode) override;
  Handle open_write(const char* name) override;
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override;
  int32_t write(Handle handle, const uint8_t* data, uint16_t count) override;
  int32_t copy(Handle from, Handle to, int32_t count) override;
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override;
  int32_t size(Handle handle) override;
  int close(Handle handle) override;
  int remove(const char* name) override;
  int flush_to_disk(Handle handle) override;
  int flush_directory(const char* name) override;
  int last_error() const override { return error_; }
  // A file's path is its bare name; another drive than C has none.
  std::string path_behind(const char* name) override;
  uint8_t* allocate(uint16_t bytes) override;
  void release(uint8_t* block) override;

 private:
  static constexpr int kFirstHandle = 5;
  static constexpr int kSlots = 16;
  struct Slot {
    bool open = false;
    std::string name;
    int64_t position = 0;
    bool writing = false;
    bool text = false;
    bool text_ended = false;
  };

  Slot* slot_of(Handle handle);
  Handle take_slot(const std::string& name, bool writing, bool text);
  // The bare name of a file on drive C; false for another drive.
  bool name_of(const char* name, std::string* bare);

  std::map<std::string, std::string> files_;
  Slot slots_[kSlots];
  int error_ = 0;
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_MEMORY_PLATFORM_H_
