// The platform's operations, declared once: each with the name of its call
// and the words that a failure of it is told in.
//
// The list makes the Operation that a Status names, the wording of a cause
// line, and the operations that a test platform counts, records and fails
// by name. An operation added to the platform is added here and nowhere
// else of this kind.
//
// The wording names the file where it has %s, else the file follows it;
// %o, where it stands, is the other file of an operation on two (the
// source of a copy, the old name of a rename or a link).
#ifndef DORVANT_PLATFORM_OPERATION_H_
#define DORVANT_PLATFORM_OPERATION_H_

#include <cstdint>

namespace dorvant {

// X(enumerator, call, wording)
#define DORVANT_OPERATIONS(X)                                      \
  X(kOpenRead, open_read, "open")                                  \
  X(kOpenWrite, open_write, "create")                              \
  X(kRead, read, "read")                                           \
  X(kWrite, write, "write")                                        \
  X(kCopy, copy, "copy '%o' to")                                   \
  X(kSeek, seek, "seek in")                                        \
  X(kSize, size, "find the size of")                               \
  X(kClose, close, "close")                                        \
  X(kRemove, remove, "remove")                                     \
  X(kFlush, flush, "flush %s to the disk")                         \
  X(kFlushDirectory, flush_directory, "flush the directory entry of") \
  X(kAllocate, allocate, "allocate memory")                        \
  X(kOpenWriteKeep, open_write_keep, "create")                     \
  X(kLock, lock, "lock")                                           \
  X(kIdentify, identify, "examine")                                \
  X(kSetPermissions, set_permissions, "set the permission bits of") \
  X(kRename, rename, "rename '%o' to")                             \
  X(kLink, link, "link '%o' to")                                   \
  X(kReadLink, read_link, "read the link")                         \
  X(kCreateTemporary, create_temporary, "create")                  \
  X(kSetExactPermissions, set_exact_permissions,                   \
    "set the permission bits of")                                  \
  X(kTruncate, truncate, "empty")                                  \
  X(kOpenUpdate, open_update, "open")                              \
  X(kOpenReadNoFollow, open_read_no_follow, "open")                \
  X(kLockWindow, lock_window, "lock")                              \
  X(kUnlockWindow, unlock_window, "unlock")                        \
  X(kOpenAppend, open_append, "open")

enum class Operation : uint8_t {
#define DORVANT_OPERATION_ENUMERATOR(id, call, wording) id,
  DORVANT_OPERATIONS(DORVANT_OPERATION_ENUMERATOR)
#undef DORVANT_OPERATION_ENUMERATOR
};

// The name of the operation's call: "open_read", "flush".
inline const char* operation_name(Operation operation) {
  switch (operation) {
#define DORVANT_OPERATION_NAME(id, call, wording) \
  case Operation::id:                             \
    return #call;
    DORVANT_OPERATIONS(DORVANT_OPERATION_NAME)
#undef DORVANT_OPERATION_NAME
  }
  return "?";
}

// The words of a failure of it, as above.
inline const char* operation_wording(Operation operation) {
  switch (operation) {
#define DORVANT_OPERATION_WORDING(id, call, wording) \
  case Operation::id:                                \
    return wording;
    DORVANT_OPERATIONS(DORVANT_OPERATION_WORDING)
#undef DORVANT_OPERATION_WORDING
  }
  return "use";
}

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_OPERATION_H_
