#include "support/fault_file_calls.h"

#include <cerrno>

namespace dorvant::testing {

const char* call_name(Call call) {
  switch (call) {
    case Call::kPread: return "pread";
    case Call::kPwrite: return "pwrite";
    case Call::kCopyFileRange: return "copy_file_range";
    case Call::kFsync: return "fsync";
  }
  return "?";
}

const char* call_fault_name(CallFault fault) {
  switch (fault) {
    case CallFault::kNone: return "none";
    case CallFault::kFail: return "fail";
    case CallFault::kDiskFull: return "disk full";
    case CallFault::kShort: return "short";
    case CallFault::kRefused: return "refused";
    case CallFault::kNothing: return "nothing copied";
  }
  return "?";
}

std::vector<CallFault> call_faults_of(Call call) {
  switch (call) {
    case Call::kPread: return {CallFault::kFail, CallFault::kShort};
    case Call::kPwrite:
      return {CallFault::kFail, CallFault::kDiskFull, CallFault::kShort};
    case Call::kCopyFileRange:
      return {CallFault::kFail, CallFault::kDiskFull, CallFault::kShort,
              CallFault::kRefused, CallFault::kNothing};
    case Call::kFsync: return {CallFault::kFail};
  }
  return {};
}

CallFault FaultFileCalls::next(Call call) {
  log_.push_back(CallRecord{call, operation_ ? operation_() : 0});
  if (static_cast<int>(log_.size()) != fail_at_) return CallFault::kNone;
  return fault_;
}

namespace {

// The result of a failed call: -1 with the fault's errno.
ssize_t failed(CallFault fault) {
  errno = fault == CallFault::kDiskFull ? ENOSPC
          : fault == CallFault::kRefused ? EXDEV
                                          : EIO;
  return -1;
}

size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

}  // namespace

ssize_t FaultFileCalls::pread(int fd, void* buffer, size_t count,
                              off_t offset) {
  const CallFault fault = next(Call::kPread);
  if (fault == CallFault::kNone) {
    return FileCalls::pread(fd, buffer, count, offset);
  }
  if (fault == CallFault::kShort) {
    return FileCalls::pread(fd, buffer, shortened(count), offset);
  }
  return failed(fault);
}

ssize_t FaultFileCalls::pwrite(int fd, const void* data, size_t count,
                               off_t offset) {
  const CallFault fault = next(Call::kPwrite);
  if (fault == CallFault::kNone) {
    return FileCalls::pwrite(fd, data, count, offset);
  }
  if (fault == CallFault::kShort) {
    return FileCalls::pwrite(fd, data, shortened(count), offset);
  }
  return failed(fault);
}

ssize_t FaultFileCalls::copy_file_range(int from, off_t* from_offset, int to,
                                        off_t* to_offset, size_t count) {
  const CallFault fault = next(Call::kCopyFileRange);
  if (fault == CallFault::kNone) {
    return FileCalls::copy_file_range(from, from_offset, to, to_offset, count);
  }
  if (fault == CallFault::kShort) {
    return FileCalls::copy_file_range(from, from_offset, to, to_offset,
                                      shortened(count));
  }
  if (fault == CallFault::kNothing) return 0;
  return failed(fault);
}

int FaultFileCalls::fsync(int fd) {
  const CallFault fault = next(Call::kFsync);
  if (fault == CallFault::kNone) return FileCalls::fsync(fd);
  return static_cast<int>(failed(fault));
}

}  // namespace dorvant::testing
