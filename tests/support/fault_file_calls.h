// FileCalls that pass every call to the system's, keep a record of them,
// and make one chosen call fail in a chosen way: the failures that reach
// the run late, when a window of written bytes is delivered.
#ifndef DORVANT_TESTS_SUPPORT_FAULT_FILE_CALLS_H_
#define DORVANT_TESTS_SUPPORT_FAULT_FILE_CALLS_H_

#include <functional>
#include <vector>

#include "platform/file_calls.h"

namespace dorvant::testing {

enum class Call { kPread, kPwrite, kCopyFileRange, kFsync };

enum class CallFault {
  kNone,
  kFail,      // -1 with EIO
  kDiskFull,  // -1 with ENOSPC
  kShort,     // half the bytes (at least one less); the caller goes on
  kRefused,   // -1 with EXDEV: the file system will not copy
  kNothing,   // 0 before the end: some file systems copy nothing so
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
  // Makes call number k (counted from 1) fail.
  void fail_at(int k, CallFault fault) {
    fail_at_ = k;
    fault_ = fault;
  }
  // Tells which platform operation is under way, for the record.
  void count_operations_by(std::function<int()> operation) {
    operation_ = std::move(operation);
  }
  const std::vector<CallRecord>& log() const { return log_; }

  ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override;
  ssize_t pwrite(int fd, const void* data, size_t count,
                 off_t offset) override;
  ssize_t copy_file_range(int from, off_t* from_offset, int to,
                          off_t* to_offset, size_t count) override;
  int fsync(int fd) override;

 private:
  // Counts the call and tells which fault, if any, it gets.
  CallFault next(Call call);

  int fail_at_ = 0;
  CallFault fault_ = CallFault::kNone;
  std::function<int()> operation_;
  std::vector<CallRecord> log_;
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_FAULT_FILE_CALLS_H_
