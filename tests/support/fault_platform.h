// A Platform that passes every call to another one, keeps a record of the
// file operations, and makes one chosen operation fail in a chosen way.
// Signals, naming and the release of memory are no file operations: they
// pass on, neither counted nor failed.
#ifndef DORVANT_TESTS_SUPPORT_FAULT_PLATFORM_H_
#define DORVANT_TESTS_SUPPORT_FAULT_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding_platform.h"

namespace dorvant::testing {

enum class Op { kOpenRead, kOpenWrite, kRead, kWrite, kCopy, kSeek, kSize,
                kClose, kRemove, kFlush, kFlushDirectory, kAllocate,
                kOpenWriteKeep, kLock, kIdentify, kSetPermissions, kRename,
                kLink, kReadLink, kCreateTemporary, kSetExactPermissions,
                kTruncate, kOpenUpdate, kOpenReadNoFollow, kLockWindow,
                kUnlockWindow, kOpenAppend };

enum class Fault {
  kNone,
  kFail,       // the operation gives -1 (an open, read, write, close, ...)
  kShort,      // a read, write or copy moves only half the bytes (at least
               // one less)
  kDiskFull,   // a write or copy stores nothing: -1 with error 28
};

const char* op_name(Op op);
const char* fault_name(Fault fault);

struct OpRecord {
  Op op;
  std::string name;   // the file, for opens and removes; else its name
  Handle handle = 0;
  long result = 0;
  // The open that made the handle (kOpenRead, kOpenWrite, kOpenWriteKeep,
  // kCreateTemporary),
  // which tells the dictionary read from the dictionary rebuilt; for an
  // open, the open itself; kAllocate for no handle.
  Op opened_by = Op::kAllocate;
  // Where in the file the operation began: a read, write or copy (the file
  // written) at that byte; for a seek, the byte it moved to. -1 where it
  // is not known: no handle, a failed seek, or after a text-mode read
  // (its line ends dropped).
  int64_t position = -1;
};

class FaultPlatform : public ForwardingPlatform {
 public:
  explicit FaultPlatform(Platform& inner) : ForwardingPlatform(inner) {}

  // Makes operation number k (counted from 1 over all operations) fail,
  // with error, when given, as its error number (EIO by default; 28 for a
  // full disk).
  void fail_at(int k, Fault fault, int error = 0) {
    fail_at_ = k;
    fault_ = fault;
    chosen_error_ = error;
  }
  // Makes operation number k fail with fault as well (EIO; 28 for a full
  // disk), so that a second failure can meet the handling of the first.
  void also_fail_at(int k, Fault fault) {
    also_fail_at_ = k;
    also_fault_ = fault;
  }
  // Makes every operation from number k on fail (-1, EIO): a disk that
  // goes away for good, also under the handling of the first failure.
  void fail_from(int k) { fail_from_ = k; }
  // Called before operation number k runs (to kill a process, say).
  void on_operation(std::function<void(int, Op)> hook) { hook_ = std::move(hook); }

  int operation_count() const { return count_; }
  const std::vector<OpRecord>& log() const { return log_; }

  Handle open_read(const char* name, ReadMode mode) override;
  Handle open_write(const char* name) override;
  Handle open_update(const char* name) override;
  Handle open_read_no_follow(const char* name, FileKind* found) override;
  Handle open_write_keep(const char* name, uint32_t permissions,
                         FileKind* found) override;
  Handle open_append(const char* name, uint32_t permissions,
                     FileKind* found) override;
  // Recorded under its prefix, which is the same on every platform (the
  // rest of a temporary's name is random), and so is every operation on
  // its handle until a rename gives it a name of its own; a removal of it
  // is recorded under the prefix too.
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
  LockResult lock_window(Handle handle, WindowLock kind, bool wait) override;
  int unlock_window(Handle handle) override;
  int identify(Handle handle, FileIdentity* identity) override;
  int identify_name(const char* name, FileIdentity* identity) override;
  int set_permissions(Handle handle, uint32_t permissions) override;
  int set_exact_permissions(Handle handle, uint32_t permissions) override;
  // A rename and a link are recorded under the name they give.
  int rename(const char* from, const char* to) override;
  int link(const char* existing, const char* name) override;
  int read_link(const char* name, std::string* target) override;
  int last_error() const override;
  std::string error_text() const override;
  uint8_t* allocate(int32_t bytes) override;

 private:
  // Counts the operation and tells which fault, if any, it gets.
  Fault next(Op op);
  // Whether the operation counted last was made to fail.
  bool failed_last() const;
  void record(Op op, std::string name, Handle handle, long result);
  // Records an open and the handle it gave.
  Handle opened(Op op, const char* name, Handle handle, bool text = false);
  // Moves the known position of handle on by moved bytes (none below 0).
  void moved(Handle handle, int32_t moved);

  // The temporaries made: each one's name and the prefix that it is
  // recorded under.
  std::vector<std::pair<std::string, std::string>> temporaries_;
  // The name that operations on the file called name are recorded under.
  std::string recorded_name(const std::string& name) const;

  struct OpenFile {
    Handle handle;
    std::string name;
    Op opened_by;
    bool text;
    int64_t position;
  };
  OpenFile* open_file(Handle handle);

  int count_ = 0;
  int fail_at_ = 0;
  int fail_from_ = 0;
  Fault fault_ = Fault::kNone;
  int also_fail_at_ = 0;
  Fault also_fault_ = Fault::kNone;
  int injected_error_ = 0;
  int chosen_error_ = 0;
  std::function<void(int, Op)> hook_;
  std::vector<OpRecord> log_;
  std::vector<OpenFile> open_;
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_FAULT_PLATFORM_H_
