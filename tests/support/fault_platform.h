// A platform that passes every call to another one, keeps a record of the
// file operations and the allocations, and makes one chosen operation fail
// in a chosen way. Each call of the operation list (platform/operation.h)
// is counted, recorded and failed from that list, a call added to it too.
// Signals, naming and the release of memory are no file operations: they
// pass on, neither counted nor failed.
#ifndef DORVANT_TESTS_SUPPORT_FAULT_PLATFORM_H_
#define DORVANT_TESTS_SUPPORT_FAULT_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/forwarding_file_system.h"
#include "platform/memory.h"
#include "platform/operation.h"
#include "platform/platform.h"

namespace dorvant::testing {

// The platform's operations, from their one list (platform/operation.h);
// both identities, of a handle and of a name, are kIdentify.
using Op = Operation;

enum class Fault {
  kNone,
  kFail,       // the operation gives -1 (an open, read, write, close, ...)
  kShort,      // a read, write or copy moves only half the bytes (at least
               // one less)
  kDiskFull,   // a write or copy stores nothing: -1 with error 28
};

// The operation's call: "open_read", "flush".
inline const char* op_name(Op op) { return operation_name(op); }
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

class FaultPlatform : public ForwardingFileSystem, public Memory {
 public:
  explicit FaultPlatform(Platform& inner)
      : ForwardingFileSystem(inner.files),
        inner_memory_(inner.memory),
        platform_(*this, inner.signals, *this) {}

  // Its Platform names this one: a copy would name the original.
  FaultPlatform(const FaultPlatform&) = delete;
  FaultPlatform& operator=(const FaultPlatform&) = delete;

  Platform& platform() { return platform_; }
  operator Platform&() { return platform_; }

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

  uint8_t* allocate(int32_t bytes) override;
  void release(uint8_t* block) override { inner_memory_.release(block); }

 protected:
  // A temporary is recorded under its prefix, which is the same on every
  // platform (the rest of its name is random), and so is every operation
  // on its handle until a rename gives it a name of its own; a removal of
  // it is recorded under the prefix too. A rename and a link are recorded
  // under the name they give, a copy under the file written.
  DORVANT_FILE_CALLS(DORVANT_FILE_CALL_OVERRIDE)
  int do_last_error() const override;
  std::string do_error_text() const override;

 private:
  // Counts the operation and tells which fault, if any, it gets.
  Fault next(Op op);
  // Whether the operation counted last was made to fail.
  bool failed_last() const;
  void record(Op op, std::string name, Handle handle, long result);
  // Records an open and the handle it gave.
  void opened(Op op, const char* name, Handle handle, bool text);
  // Counts the call op, fails it or passes it on (through call, with
  // arguments), and records it.
  template <typename Result, typename Call, typename... Arguments>
  Result faulted(Op op, Call call, std::tuple<Arguments...> arguments);
  // The call with its count (the last of arguments) halved, for a short
  // read, write or copy; a failure for any other call or count.
  template <typename Result, typename Call, typename... Arguments>
  Result shortened(Op op, Call call, std::tuple<Arguments...> arguments);
  // Records a call on a handle, and where it leaves the handle.
  template <typename... Rest>
  void noted(Op op, long result, Handle handle, Rest... rest);
  // Records a call on a name; an open, and the handle it gave.
  template <typename... Rest>
  void noted(Op op, long result, const char* name, Rest... rest);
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
  Memory& inner_memory_;
  Platform platform_;
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_FAULT_PLATFORM_H_
