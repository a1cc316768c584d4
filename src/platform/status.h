// What became of an operation: done, or the one failure that stopped it,
// made where the call failed and carried to whoever ends the work.
//
// A failure names the operation, the file by the program's name for it and
// by the path behind that name on this system, and the system's reason
// (or the program's own, for a fault it found itself: a file that ended
// early, a lock that another holds). describe() words it as one line:
//   cannot create '/mnt/b/VESKOR.BAK' (drive B:): Permission denied
// the file in place of the wording's %s if it has one, else after it; the
// drive is named for a name with a drive letter, and the name stands in
// for a path that a missing drive does not give.
#ifndef DORVANT_PLATFORM_STATUS_H_
#define DORVANT_PLATFORM_STATUS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_types.h"
#include "platform/operation.h"

namespace dorvant {

class FileSystem;

class Status {
 public:
  // Done.
  Status() = default;
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  Status(const Status& other);
  Status& operator=(const Status& other);
  ~Status();

  // operation on name failed, for the reason that files gives for its
  // last failure; taken at once, before anything else is asked of it.
  static Status failed(FileSystem& files, Operation operation,
                       const std::string& name);
  // operation on name failed, for reason.
  static Status failed(FileSystem& files, Operation operation,
                       const std::string& name, std::string reason);
  // A read that delivered got bytes of the count that its caller needed.
  static Status ended_early(FileSystem& files, const std::string& name,
                            int32_t got, int32_t count);
  // A write that stored put bytes of count: the disk filled up.
  static Status stored_part(FileSystem& files, const std::string& name,
                            int32_t put, int32_t count);
  // A lock that could not be had; held: another holds it.
  static Status not_locked(FileSystem& files, Operation operation,
                           const std::string& name, bool held);
  // Memory for bytes that could not be had (0: for what the C++ library
  // asked for).
  static Status no_memory(int32_t bytes);
  // A fault the program found itself, in its own wording (with %s where
  // the file goes), on the named file.
  static Status found(FileSystem& files, const char* wording,
                      const std::string& name, std::string reason);
  // A fault told whole, in the program's words.
  static Status told(std::string line);
  // operation failed for a reason that lasts (a literal), on a file that
  // the caller names: made without a file system and without allocating,
  // as on a thread that does no file work of its own.
  static Status unnamed(Operation operation, const char* reason);

  // The other file of an operation on two (see operation.h), by its path
  // (its name where no path is behind it).
  Status& with_other(FileSystem& files, const std::string& other);

  bool ok() const { return !failed_; }
  Operation operation() const { return operation_; }
  const std::string& name() const;
  // The system's error number of the failure (kErrorNoSpace for a full
  // disk); 0 for a fault that the program found itself, and when done.
  int error() const { return error_; }
  std::string reason() const;
  // The failure as one line, without its line feed; "" when done.
  std::string describe() const;

 private:
  // A failure's texts, held apart: a Status that is done holds none, so
  // that making, moving and letting go of one (every step's outcome
  // carries some) is a pointer's work, not five strings'.
  struct Texts {
    std::string wording;  // the operation's, or the program's own
    std::string name;     // the program's name for the file ("" if none)
    std::string path;     // the file on this system; "" if no drive
    std::string other;    // the other file's path, for %o
    std::string reason;
  };
  // The texts, made on first use.
  Texts& texts();
  // The texts, or kNoTexts where none were made.
  const Texts& held() const;
  static const Texts kNoTexts;

  std::unique_ptr<Texts> texts_;
  bool failed_ = false;
  Operation operation_ = Operation::kAllocate;
  int error_ = 0;
  const char* fixed_reason_ = nullptr;  // unnamed: in place of the reason
  bool whole_ = false;   // told: the reason is the whole line
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_STATUS_H_
