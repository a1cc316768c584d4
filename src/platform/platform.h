// What a run or kalder works through: the file system, the stop signals
// and the memory, each an interface of its own (file_system.h, signals.h,
// memory.h). A Platform only names the three; whoever makes it owns them
// (PosixPlatform holds the real ones).
#ifndef DORVANT_PLATFORM_PLATFORM_H_
#define DORVANT_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/file_types.h"
#include "platform/memory.h"
#include "platform/signals.h"

namespace dorvant {

struct Platform {
  Platform(FileSystem& file_system, Signals& stop_signals, Memory& storage)
      : files(file_system), signals(stop_signals), memory(storage) {}

  FileSystem& files;
  Signals& signals;
  Memory& memory;

  // LEGACY: the flat calls of the platform as they were, on handles, for
  // callers not yet moved to File, FileSystem, Signals and Memory; they go
  // once those callers are moved.
  Handle open_read(const char* name, ReadMode mode) {
    return files.do_open_read(name, mode);
  }
  Handle open_write(const char* name) { return files.do_open_write(name); }
  Handle open_write_keep(const char* name, uint32_t permissions,
                         FileKind* found) {
    return files.do_open_write_keep(name, permissions, found);
  }
  Handle open_update(const char* name) { return files.do_open_update(name); }
  Handle open_read_no_follow(const char* name, FileKind* found) {
    return files.do_open_read_no_follow(name, found);
  }
  Handle open_append(const char* name, uint32_t permissions,
                     FileKind* found) {
    return files.do_open_append(name, permissions, found);
  }
  Handle create_temporary(const char* directory_and_prefix,
                          std::string* name) {
    return files.do_create_temporary(directory_and_prefix, name);
  }
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) {
    return files.do_read(handle, buffer, count);
  }
  int32_t write(Handle handle, const uint8_t* data, uint16_t count) {
    return files.do_write(handle, data, count);
  }
  int32_t copy(Handle from, Handle to, int32_t count) {
    return files.do_copy(from, to, count);
  }
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) {
    return files.do_seek(handle, offset, from);
  }
  int32_t size(Handle handle) { return files.do_size(handle); }
  int close(Handle handle) { return files.do_close(handle); }
  int remove(const char* name) { return files.do_remove(name); }
  int truncate(Handle handle) { return files.do_truncate(handle); }
  int flush_to_disk(Handle handle) { return files.do_flush_to_disk(handle); }
  int flush_directory(const char* name) {
    return files.do_flush_directory(name);
  }
  LockResult lock(Handle handle) { return files.do_lock(handle); }
  LockResult lock_window(Handle handle, WindowLock kind, bool wait) {
    return files.do_lock_window(handle, kind, wait);
  }
  int unlock_window(Handle handle) { return files.do_unlock_window(handle); }
  int identify(Handle handle, FileIdentity* identity) {
    return files.do_identify(handle, identity);
  }
  int identify_name(const char* name, FileIdentity* identity) {
    return files.do_identify_name(name, identity);
  }
  int set_permissions(Handle handle, uint32_t permissions) {
    return files.do_set_permissions(handle, permissions);
  }
  int set_exact_permissions(Handle handle, uint32_t permissions) {
    return files.do_set_exact_permissions(handle, permissions);
  }
  int rename(const char* from, const char* to) {
    return files.do_rename(from, to);
  }
  int link(const char* existing, const char* name) {
    return files.do_link(existing, name);
  }
  int read_link(const char* name, std::string* target) {
    return files.do_read_link(name, target);
  }
  void hold_signals() { signals.hold_signals(); }
  int release_signals() { return signals.release_signals(); }
  int last_error() const { return files.do_last_error(); }
  std::string error_text() const { return files.do_error_text(); }
  std::string path_behind(const char* name) { return files.path_behind(name); }
  uint8_t* allocate(int32_t bytes) { return memory.allocate(bytes); }
  void release(uint8_t* block) { memory.release(block); }
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_PLATFORM_H_
