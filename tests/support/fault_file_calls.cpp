/*
 * Each override asks next() for a verdict, which logs and counts the call, and then hands the call
 * to FileCalls, hands it on with a smaller count, or gives a faked result with the system call
 * unmade. The calls with an int result share failing_or(), apart from close(), which closes the
 * descriptor whatever the verdict. The counters run from the object's construction and are not
 * reset, so a fault must be chosen before the call that it names is made.
 */
#include "support/fault_file_calls.h"

#include <cerrno>

namespace dorvant::testing {

// The compiler does not check this list against the enum: a new Call must be added here by hand,
// or a test that walks the list passes it by.
const std::vector<Call>& all_calls() {
  static const std::vector<Call> calls = {
      Call::kPread,     Call::kRead,          Call::kPwrite,
      Call::kWrite,     Call::kCopyFileRange, Call::kReadlink,
      Call::kOpen,      Call::kClose,         Call::kFsync,
      Call::kSyncFileRange, Call::kFstat,     Call::kStat,
      Call::kLstat,     Call::kFcntl,         Call::kFcntlLock,
      Call::kFlock,     Call::kFtruncate,     Call::kFchmod,
      Call::kRename,    Call::kLink,          Call::kUnlink,
      Call::kGetentropy};
  return calls;
}

// The switch has no default, so that a compiler can warn of an enumerator without a name; "?" is
// left for a value outside the enum.
const char* call_name(Call call) {
  switch (call) {
    case Call::kPread: return "pread";
    case Call::kRead: return "read";
    case Call::kPwrite: return "pwrite";
    case Call::kWrite: return "write";
    case Call::kCopyFileRange: return "copy_file_range";
    case Call::kReadlink: return "readlink";
    case Call::kOpen: return "open";
    case Call::kClose: return "close";
    case Call::kFsync: return "fsync";
    case Call::kSyncFileRange: return "sync_file_range";
    case Call::kFstat: return "fstat";
    case Call::kStat: return "stat";
    case Call::kLstat: return "lstat";
    case Call::kFcntl: return "fcntl";
    case Call::kFcntlLock: return "fcntl (lock)";
    case Call::kFlock: return "flock";
    case Call::kFtruncate: return "ftruncate";
    case Call::kFchmod: return "fchmod";
    case Call::kRename: return "rename";
    case Call::kLink: return "link";
    case Call::kUnlink: return "unlink";
    case Call::kGetentropy: return "getentropy";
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
    case CallFault::kInterrupted: return "interrupted";
  }
  return "?";
}

// next() does not consult these lists. A fault set for a call that does not list it, such as
// kShort for kOpen, ends in failed() and comes out as EIO.
std::vector<CallFault> call_faults_of(Call call) {
  switch (call) {
    case Call::kPread:
    case Call::kRead:
      return {CallFault::kFail, CallFault::kShort, CallFault::kInterrupted};
    case Call::kPwrite:
    case Call::kWrite:
      return {CallFault::kFail, CallFault::kDiskFull, CallFault::kShort,
              CallFault::kInterrupted};
    case Call::kCopyFileRange:
      return {CallFault::kFail, CallFault::kDiskFull, CallFault::kShort,
              CallFault::kRefused, CallFault::kNothing,
              CallFault::kInterrupted};
    // The calls that may wait: on the disk, or on a lock.
    case Call::kFtruncate:
    case Call::kFlock:
    case Call::kFcntlLock:
      return {CallFault::kFail, CallFault::kInterrupted};
    // These calls move no counted bytes that could be cut short, so a plain EIO is their one
    // fault.
    default: return {CallFault::kFail};
  }
}

// The call is logged before its fault is chosen, so failed calls are in the log and take a number
// too. If the third call overall is the second kPwrite, k is 3 and nth is 2, and either fail_at(3,
// ...) or fail_nth(Call::kPwrite, 2, ...) hits it.
CallFault FaultFileCalls::next(Call call) {
  // Calling an empty std::function throws, so without a counter set the record gets operation 0.
  log_.push_back(CallRecord{call, operation_ ? operation_() : 0});
  const int k = static_cast<int>(log_.size());
  // The array is sized by kGetentropy, which must therefore stay the last enumerator, or this
  // index runs past the end.
  const int nth = ++seen_of_kind_[static_cast<int>(call)];
  // Zero means that fail_from() is not in use; without that test every call would fail. This rule
  // comes first, so it overrides a fault chosen for the same call.
  if (fail_from_ > 0 && k >= fail_from_) return CallFault::kFail;
  // Both counts start at 1, so the initial zeros match no call. The two ways of choosing share
  // fault_: after fail_at(5, kShort) and then fail_nth(kFsync, 1, kFail), call 5 gets kFail as
  // well.
  if (k == fail_at_ || (call == fail_kind_ && nth == fail_nth_)) {
    return fault_;
  }
  return CallFault::kNone;
}

namespace {

// The result of a failed call: -1 with the fault's errno.
int failed(CallFault fault) {
  // Any fault without an errno of its own, kShort and kNothing among them, falls through to EIO.
  errno = fault == CallFault::kDiskFull      ? ENOSPC
          : fault == CallFault::kRefused     ? EXDEV
          : fault == CallFault::kInterrupted ? EINTR
                                             : EIO;
  return -1;
}

// 9 becomes 4, but 1 stays 1: halving it would give 0, which a reader takes for the end of the
// file.
size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

}  // namespace

// pass runs only when there is no fault, so a failed call has no effect on the system. It is used
// before this returns, which lets the callers' lambdas capture their arguments by reference.
int FaultFileCalls::failing_or(Call call, const std::function<int()>& pass) {
  const CallFault fault = next(call);
  return fault == CallFault::kNone ? pass() : failed(fault);
}

ssize_t FaultFileCalls::pread(int fd, void* buffer, size_t count,
                              off_t offset) {
  const CallFault fault = next(Call::kPread);
  if (fault == CallFault::kNone) {
    return FileCalls::pread(fd, buffer, count, offset);
  }
  // A short read is a real one of fewer bytes, so the result and the buffer agree; the rest of the
  // buffer is not filled.
  if (fault == CallFault::kShort) {
    return FileCalls::pread(fd, buffer, shortened(count), offset);
  }
  return failed(fault);
}

ssize_t FaultFileCalls::read(int fd, void* buffer, size_t count) {
  const CallFault fault = next(Call::kRead);
  if (fault == CallFault::kNone) return FileCalls::read(fd, buffer, count);
  if (fault == CallFault::kShort) {
    return FileCalls::read(fd, buffer, shortened(count));
  }
  return failed(fault);
}

ssize_t FaultFileCalls::pwrite(int fd, const void* data, size_t count,
                               off_t offset) {
  const CallFault fault = next(Call::kPwrite);
  if (fault == CallFault::kNone) {
    return FileCalls::pwrite(fd, data, count, offset);
  }
  // The first half does reach the file, so a caller has to go on from offset plus the result, not
  // start again.
  if (fault == CallFault::kShort) {
    return FileCalls::pwrite(fd, data, shortened(count), offset);
  }
  return failed(fault);
}

ssize_t FaultFileCalls::write(int fd, const void* data, size_t count) {
  const CallFault fault = next(Call::kWrite);
  if (fault == CallFault::kNone) return FileCalls::write(fd, data, count);
  if (fault == CallFault::kShort) {
    return FileCalls::write(fd, data, shortened(count));
  }
  return failed(fault);
}

ssize_t FaultFileCalls::copy_file_range(int from, off_t* from_offset, int to,
                                        off_t* to_offset, size_t count) {
  const CallFault fault = next(Call::kCopyFileRange);
  if (fault == CallFault::kNone) {
    return FileCalls::copy_file_range(from, from_offset, to, to_offset, count);
  }
  // The offset pointers go on with the halved count, so any advance made through them matches the
  // bytes really copied.
  if (fault == CallFault::kShort) {
    return FileCalls::copy_file_range(from, from_offset, to, to_offset,
                                      shortened(count));
  }
  // No copy is tried: the offsets and errno stay as they were.
  if (fault == CallFault::kNothing) return 0;
  return failed(fault);
}

ssize_t FaultFileCalls::readlink(const char* path, char* buffer,
                                 size_t size) {
  // failing_or() deals in int, while this result is a ssize_t, so the verdict is handled here.
  const CallFault fault = next(Call::kReadlink);
  if (fault == CallFault::kNone) return FileCalls::readlink(path, buffer, size);
  return failed(fault);
}

int FaultFileCalls::open(const char* path, int flags, mode_t mode) {
  // On a fault nothing is opened, so flags that create or empty a file have no effect either.
  return failing_or(Call::kOpen,
                    [&] { return FileCalls::open(path, flags, mode); });
}

int FaultFileCalls::close(int fd) {
  // As the system does after a failed close too, the descriptor goes:
  // none is left open for the rest of the test's process.
  const CallFault fault = next(Call::kClose);
  // The real close comes before failed(), so that it cannot overwrite the errno set there.
  const int result = FileCalls::close(fd);
  return fault == CallFault::kNone ? result : failed(fault);
}

int FaultFileCalls::fsync(int fd) {
  return failing_or(Call::kFsync, [&] { return FileCalls::fsync(fd); });
}

int FaultFileCalls::sync_file_range(int fd, off_t offset, off_t count,
                                    unsigned int flags) {
  return failing_or(Call::kSyncFileRange, [&] {
    return FileCalls::sync_file_range(fd, offset, count, flags);
  });
}

int FaultFileCalls::fstat(int fd, struct stat* info) {
  return failing_or(Call::kFstat, [&] { return FileCalls::fstat(fd, info); });
}

int FaultFileCalls::stat(const char* path, struct stat* info) {
  return failing_or(Call::kStat, [&] { return FileCalls::stat(path, info); });
}

int FaultFileCalls::lstat(const char* path, struct stat* info) {
  return failing_or(Call::kLstat,
                    [&] { return FileCalls::lstat(path, info); });
}

int FaultFileCalls::fcntl(int fd, int command, int argument) {
  return failing_or(Call::kFcntl,
                    [&] { return FileCalls::fcntl(fd, command, argument); });
}

int FaultFileCalls::fcntl_lock(int fd, int command, struct flock* range) {
  // On a fault no lock is taken and range is left as the caller filled it.
  return failing_or(Call::kFcntlLock, [&] {
    return FileCalls::fcntl_lock(fd, command, range);
  });
}

int FaultFileCalls::flock(int fd, int operation) {
  return failing_or(Call::kFlock,
                    [&] { return FileCalls::flock(fd, operation); });
}

int FaultFileCalls::ftruncate(int fd, off_t length) {
  return failing_or(Call::kFtruncate,
                    [&] { return FileCalls::ftruncate(fd, length); });
}

int FaultFileCalls::fchmod(int fd, mode_t mode) {
  return failing_or(Call::kFchmod,
                    [&] { return FileCalls::fchmod(fd, mode); });
}

int FaultFileCalls::rename(const char* from, const char* to) {
  // A failed rename leaves both names as they were, since the system is not asked.
  return failing_or(Call::kRename,
                    [&] { return FileCalls::rename(from, to); });
}

int FaultFileCalls::link(const char* existing, const char* name) {
  return failing_or(Call::kLink,
                    [&] { return FileCalls::link(existing, name); });
}

int FaultFileCalls::unlink(const char* path) {
  return failing_or(Call::kUnlink, [&] { return FileCalls::unlink(path); });
}

int FaultFileCalls::getentropy(void* buffer, size_t count) {
  // On a fault the buffer is not filled, so its contents must not be used.
  return failing_or(Call::kGetentropy,
                    [&] { return FileCalls::getentropy(buffer, count); });
}

}  // namespace dorvant::testing
