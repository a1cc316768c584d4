// FileCalls that pass every call to the system's, keep a record of them,
// and make chosen calls fail in a chosen way: the failures that reach the
// run late, when a window of written bytes is delivered, and those of the
// calls that open, lock, size, name and close the files.
#ifndef DORVANT_TESTS_SUPPORT_FAULT_FILE_CALLS_H_
#define DORVANT_TESTS_SUPPORT_FAULT_FILE_CALLS_H_

#include <functional>
#include <vector>

#include "platform/file_calls.h"

namespace dorvant::testing {

enum class Call {
  kPread,
  kRead,
  kPwrite,
  kWrite,
  kCopyFileRange,
  kReadlink,
  kOpen,
  kClose,
  kFsync,
  kSyncFileRange,
  kFstat,
  kStat,
  kLstat,
  kFcntl,
  kFcntlLock,
  kFlock,
  kFtruncate,
  kFchmod,
  kRename,
  kLink,
  kUnlink,
  kGetentropy,
};

// Every call, in the order above.
const std::vector<Call>& all_calls();

enum class CallFault {
  kNone,
  kFail,      // -1 with EIO
  kDiskFull,  // -1 with ENOSPC
  kShort,     // half the bytes (at least one less); the caller goes on
  kRefused,   // -1 with EXDEV: the file system will not copy
  kNothing,   // 0 before the end: some file systems copy nothing so
  // -1 with EINTR, a signal having come while the call waited; the
  // caller makes it again
  kInterrupted,
};

const char* call_name(Call call);
const char* call_fault_name(CallFault fault);
// The ways in which a call can fail.
std::vector<CallFault> call_faults_of(Call call);

struct CallRecord {
  Call call;
  int operation;  // the platform operation under way, from operation()
};

class FaultFileCalls : public FileCalls {
 public:
  // Makes call number k (counted from 1, over all calls) fail.
  void fail_at(int k, CallFault fault) {
    fail_at_ = k;
    fault_ = fault;
  }
  // Makes the nth call of one kind (counted from 1) fail.
  void fail_nth(Call call, int n, CallFault fault) {
    fail_kind_ = call;
    fail_nth_ = n;
    fault_ = fault;
  }
  // Makes call number k and every later one fail with kFail, as on a disk
  // that has gone away.
  void fail_from(int k) { fail_from_ = k; }
  // Tells which platform operation is under way, for the record.
  void count_operations_by(std::function<int()> operation) {
    operation_ = std::move(operation);
  }
  const std::vector<CallRecord>& log() const { return log_; }

  ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override;
  ssize_t read(int fd, void* buffer, size_t count) override;
  ssize_t pwrite(int fd, const void* data, size_t count,
                 off_t offset) override;
  ssize_t write(int fd, const void* data, size_t count) override;
  ssize_t copy_file_range(int from, off_t* from_offset, int to,
                          off_t* to_offset, size_t count) override;
  ssize_t readlink(const char* path, char* buffer, size_t size) override;
  int open(const char* path, int flags, mode_t mode) override;
  int close(int fd) override;
  int fsync(int fd) override;
  int sync_file_range(int fd, off_t offset, off_t count,
                      unsigned int flags) override;
  int fstat(int fd, struct stat* info) override;
  int stat(const char* path, struct stat* info) override;
  int lstat(const char* path, struct stat* info) override;
  int fcntl(int fd, int command, int argument) override;
  int fcntl_lock(int fd, int command, struct flock* range) override;
  int flock(int fd, int operation) override;
  int ftruncate(int fd, off_t length) override;
  int fchmod(int fd, mode_t mode) override;
  int rename(const char* from, const char* to) override;
  int link(const char* existing, const char* name) override;
  int unlink(const char* path) override;
  int getentropy(void* buffer, size_t count) override;

 private:
  // Counts the call and tells which fault, if any, it gets.
  CallFault next(Call call);
  // A call whose only fault is a failure: pass() when it gets none.
  int failing_or(Call call, const std::function<int()>& pass);

  int fail_at_ = 0;
  Call fail_kind_ = Call::kPread;
  int fail_nth_ = 0;
  int fail_from_ = 0;
  CallFault fault_ = CallFault::kNone;
  std::function<int()> operation_;
  std::vector<CallRecord> log_;
  int seen_of_kind_[static_cast<int>(Call::kGetentropy) + 1] = {};
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_FAULT_FILE_CALLS_H_
