// The platform on POSIX: files through file descriptors, drive letters
// through a DriveMap, and the text-mode read rules applied here.
//
// Each handle keeps its position in memory and moves bytes with positional
// calls through a window of kWindowBytes: a read fills the window ahead of
// what it delivers (a text handle's reads, the list's whole-buffer reads,
// go straight into the caller's buffer), a write collects bytes there
// until the window is full or the handle is sought, sized, flushed or
// closed, and a failure of that
// deferred write fails the call that makes it and every later write, copy,
// seek, size, flush and close of the handle. A seek that moves a reading
// handle drops what it read ahead, so a file read after its bytes were
// written through another handle and that handle sought gives the new
// bytes. A copy moves a long run of bytes inside the kernel and falls back
// to the window where the file system refuses that.
#ifndef DORVANT_PLATFORM_POSIX_PLATFORM_H_
#define DORVANT_PLATFORM_POSIX_PLATFORM_H_

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/drive_map.h"
#include "platform/file_calls.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace dorvant {

class PosixFileSystem : public FileSystem {
 public:
  // Relative names are taken below base ("" for the current directory).
  // calls: where the bytes go (the system's own unless a test says other).
  explicit PosixFileSystem(DriveMap drives, std::string base = "",
                           FileCalls& calls = system_file_calls());
  ~PosixFileSystem() override;

 protected:
  // The window lock is an open file description lock (fcntl's
  // F_OFD_SETLK) on one byte far past the end of any dictionary: it
  // belongs to the handle, as flock's does, and is apart from it.
  DORVANT_FILE_CALLS(DORVANT_FILE_CALL_OVERRIDE)
  int do_last_error() const override { return error_; }
  std::string do_error_text() const override;
  std::string do_path_behind(const char* name) override;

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

  // The slot of an open handle; else nullptr, with EBADF. Like every
  // call, it forgets the file that the last open examined.
  Slot* slot_of(Handle handle);
  // The slot of a handle open for writing whose deferred writes have not
  // failed; else nullptr, with the error.
  Slot* writing_slot(Handle handle);
  // opened: the file as the open examined it, if it did.
  Handle take_slot(int fd, bool text, bool writable, bool readable,
                   const struct stat* opened = nullptr);
  // open_write_keep, and open_append with append set.
  Handle open_kept(const char* name, uint32_t permissions, FileKind* found,
                   bool append);
  bool path_of(const char* name, std::string* path);
  // The process's effective user, asked of the system once: the program
  // never changes it.
  uid_t effective_user();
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
  uid_t user_ = 0;
  bool user_known_ = false;
  // The handle that the last call opened, and its file as the open
  // examined it; 0 once any other call is made (slot_of, path_of), so
  // that an identify right after the open asks the system nothing again.
  Handle opened_ = 0;
  struct stat opened_info_ {};
};

// The stop signals held by the process's signal mask.
class PosixSignals : public Signals {
 public:
  void hold_signals() override;
  int release_signals() override;

 private:
  bool signals_held_ = false;
  sigset_t mask_before_hold_;
};

// Memory from a reserve that the program sets aside, where one is given
// and the block fits what is left of it, else from the C++ free store.
// The program's own storage costs nothing until its pages are touched;
// the free store maps a block of a megabyte afresh and unmaps it when it
// is given back, some 0.1 ms a run on a virtual machine. Blocks of the
// reserve are handed out one behind the other, each on a line of
// kReserveAlignment bytes (reserved_bytes); the reserve is taken from its
// start again once every block of it has been given back.
class PosixMemory : public Memory {
 public:
  static constexpr size_t kReserveAlignment = 64;
  // The room that a block of bytes takes in a reserve.
  static constexpr size_t reserved_bytes(size_t bytes) {
    return (bytes + kReserveAlignment - 1) / kReserveAlignment *
           kReserveAlignment;
  }

  // The reserve: bytes at block, which outlives this memory and begins
  // on a line of kReserveAlignment; nullptr for none.
  void set_reserve(uint8_t* block, size_t bytes);

  uint8_t* allocate(int32_t bytes) override;
  void release(uint8_t* block) override;

 private:
  uint8_t* reserve_ = nullptr;
  size_t reserve_bytes_ = 0;
  size_t reserve_used_ = 0;  // from the reserve's start
  int reserve_blocks_ = 0;   // handed out and not given back
};

// The real file system, signals and memory, owned together: the Platform
// of the shipped programs.
class PosixPlatform : public PosixFileSystem {
 public:
  explicit PosixPlatform(DriveMap drives, std::string base = "",
                         FileCalls& calls = system_file_calls())
      : PosixFileSystem(std::move(drives), std::move(base), calls) {}

  // Its Platform names this one: a copy would name the original.
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform& platform() { return platform_; }
  operator Platform&() { return platform_; }

  // Memory that allocations take before the free store's (PosixMemory).
  void reserve_memory(uint8_t* block, size_t bytes) {
    memory_.set_reserve(block, bytes);
  }

 private:
  PosixSignals signals_;
  PosixMemory memory_;
  Platform platform_{*this, signals_, memory_};
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_POSIX_PLATFORM_H_
