// The Platform on POSIX: files through file descriptors, drive letters
// through a DriveMap, and the text-mode read rules applied here.
//
// Each handle keeps its position in memory and moves bytes with positional
// calls through a window of kWindowBytes: a read fills the window ahead of
// what it delivers, a write collects bytes there until the window is full
// or the handle is sought, sized, flushed or closed, and a failure of that
// deferred write fails the call that makes it and every later write, copy,
// seek, size, flush and close of the handle. A seek that moves a reading
// handle drops what it read ahead, so a file read after its bytes were
// written through another handle and that handle sought gives the new
// bytes. A copy moves a long run of bytes inside the kernel and falls back
// to the window where the file system refuses that.
#ifndef DORVANT_PLATFORM_POSIX_PLATFORM_H_
#define DORVANT_PLATFORM_POSIX_PLATFORM_H_

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drive_map.h"
#include "platform/file_calls.h"
#include "platform/platform.h"

namespace dorvant {

class PosixPlatform : public Platform {
 public:
  // Relative names are taken below base ("" for the current directory).
  // calls: where the bytes go (the system's own unless a test says other).
  explicit PosixPlatform(DriveMap drives, std::string base = "",
                         FileCalls& calls = system_file_calls());
  ~PosixPlatform() override;

  Handle open_read(const char* name, ReadMode mode) override;
  Handle open_write(const char* name) override;
  Handle open_update(const char* name) override;
  Handle open_read_no_follow(const char* name, FileKind* found) override;
  Handle open_write_keep(const char* name, uint32_t permissions,
                         FileKind* found) override;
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
  LockResult lock(Handle handle) override;
  // An open file description lock (fcntl's F_OFD_SETLK) on one byte far
  // past the end of any dictionary: it belongs to the handle, as flock's
  // does, and is apart from it.
  LockResult lock_window(Handle handle, WindowLock kind, bool wait) override;
  int unlock_window(Handle handle) override;
  int identify(Handle handle, FileIdentity* identity) override;
  int identify_name(const char* name, FileIdentity* identity) override;
  int set_permissions(Handle handle, uint32_t permissions) override;
  int set_exact_permissions(Handle handle, uint32_t permissions) override;
  int rename(const char* from, const char* to) override;
  int link(const char* existing, const char* name) override;
  int read_link(const char* name, std::string* target) override;
  void hold_signals() override;
  int release_signals() override;
  int last_error() const override { return error_; }
  std::string error_text() const override;
  std::string path_behind(const char* name) override;
  uint8_t* allocate(int32_t bytes) override;
  void release(uint8_t* block) override;

 private:
  // Handles start at 5, above the five standard handles of the old system.
  static constexpr int kFirstHandle = 5;
  static constexpr int kSlots = 16;
  static constexpr size_t kWindowBytes = 65536;
  struct Slot {
    int fd = -1;
    bool text = false;
    bool text_ended = false;  // a Ctrl-Z has been delivered up to
    bool writable = false;
    bool readable = false;
    bool append = false;  // each write goes at once to the file's end
    bool stream = false;  // a pipe, a FIFO or a device: read forward only
    off_t position = 0;
    // Bytes of the file from window_start: read ahead, or written and not
    // yet delivered (pending).
    std::unique_ptr<uint8_t[]> window;
    off_t window_start = 0;
    size_t window_length = 0;
    bool pending = false;
    int deferred_error = 0;  // a deferred write failed with this error
  };

  Slot* slot_of(Handle handle);
  // The slot of a handle open for writing whose deferred writes have not
  // failed; else nullptr, with the error.
  Slot* writing_slot(Handle handle);
  Handle take_slot(int fd, bool text, bool writable, bool readable);
  Handle take_slot(int fd, bool text, bool writable);
  // open_write_keep, and open_append with append set.
  Handle open_kept(const char* name, uint32_t permissions, FileKind* found,
                   bool append);
  bool path_of(const char* name, std::string* path);
  // Makes call on the paths of two names: 0, or -1.
  int on_paths(const char* first, const char* second,
               int (FileCalls::*call)(const char*, const char*));
  bool has_window(Slot& slot);
  // Reads at most count bytes at the slot's position, less only at the
  // end of the file; -1 on an error.
  ssize_t read_bytes(Slot& slot, uint8_t* buffer, size_t count);
  // Reads ahead from the slot's position: the count read, 0 at the end of
  // the file, -1 on an error.
  ssize_t fill_window(Slot& slot);
  // Stores count bytes at the slot's position: the count stored (less
  // when the disk filled up) or -1.
  ssize_t write_bytes(Slot& slot, const uint8_t* data, size_t count);
  // Delivers the pending bytes; false when they could not all be stored.
  bool deliver(Slot& slot);
  // deliver, after a deferred write that failed gives false at once.
  bool settle(Slot& slot);
  // Copies count bytes inside the kernel; false when the file system
  // refuses (*refused: it will not copy, or copied nothing, which is not
  // taken for the end of the source) or on an error.
  bool copy_in_kernel(Slot& from, Slot& to, size_t count, size_t* copied,
                      bool* refused);
  // Takes the error of a failed write: 28 for a full disk.
  void take_write_error(int error);

  DriveMap drives_;
  std::string base_;
  FileCalls& calls_;
  Slot slots_[kSlots];
  int error_ = 0;
  char missing_drive_ = 0;  // the letter of the last drive found missing
  bool signals_held_ = false;
  sigset_t mask_before_hold_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_POSIX_PLATFORM_H_
