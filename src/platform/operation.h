// The platform's operations, declared once.
//
// DORVANT_OPERATIONS gives each operation the name of its call and the
// words that a failure of it is told in: it makes the Operation that a
// Status names, the wording of a cause line, and the names under which a
// test platform counts, records and fails them. The wording names the file
// where it has %s, else the file follows it; %o, where it stands, is the
// other file of an operation on two (the source of a copy, the old name of
// a rename or a link).
//
// DORVANT_FILE_CALLS gives each call that a FileSystem implements (as its
// protected do_<call>) its operation, result, parameters and arguments,
// and whether it changes what is on the disk. From it are made the
// FileSystem's virtual calls, the forwarding of every call to another file
// system, the read-only file system's refusals, and the fault platform's
// counting, recording and failing. A new call is written here, in the
// POSIX file system and in the in-memory one, and nowhere else.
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
  X(kOpenAppend, open_append, "open")                              \
  X(kStartWriteBack, start_write_back, "start writing %s to the disk")

// X(operation, call, Result, (parameters), (arguments), changes or reads)
// The results follow the old system's conventions: a handle above 4 or -1;
// a count or -1; a new position or -1; 0 or -1. What each call does is
// told on FileSystem and File, which call them.
#define DORVANT_FILE_CALLS(X)                                              \
  X(kOpenRead, open_read, Handle, (const char* name, ReadMode mode),       \
    (name, mode), reads)                                                   \
  X(kOpenWrite, open_write, Handle, (const char* name), (name), changes)   \
  X(kOpenWriteKeep, open_write_keep, Handle,                               \
    (const char* name, uint32_t permissions, FileKind* found),             \
    (name, permissions, found), changes)                                   \
  X(kOpenUpdate, open_update, Handle, (const char* name), (name), changes) \
  X(kOpenReadNoFollow, open_read_no_follow, Handle,                        \
    (const char* name, FileKind* found), (name, found), reads)             \
  X(kOpenAppend, open_append, Handle,                                      \
    (const char* name, uint32_t permissions, FileKind* found),             \
    (name, permissions, found), changes)                                   \
  X(kCreateTemporary, create_temporary, Handle,                            \
    (const char* directory_and_prefix, std::string* name),                 \
    (directory_and_prefix, name), changes)                                 \
  X(kRead, read, int32_t, (Handle handle, uint8_t* buffer, uint16_t count), \
    (handle, buffer, count), reads)                                        \
  X(kWrite, write, int32_t,                                                \
    (Handle handle, const uint8_t* data, uint16_t count),                  \
    (handle, data, count), changes)                                        \
  X(kCopy, copy, int32_t, (Handle from, Handle to, int32_t count),         \
    (from, to, count), changes)                                            \
  X(kSeek, seek, int32_t, (Handle handle, int32_t offset, SeekFrom from),  \
    (handle, offset, from), reads)                                         \
  X(kSize, size, int32_t, (Handle handle), (handle), reads)                \
  X(kClose, close, int, (Handle handle), (handle), reads)                  \
  X(kRemove, remove, int, (const char* name), (name), changes)             \
  X(kTruncate, truncate, int, (Handle handle), (handle), changes)          \
  X(kFlush, flush_to_disk, int, (Handle handle), (handle), changes)        \
  X(kStartWriteBack, start_write_back, int, (Handle handle), (handle),     \
    changes)                                                               \
  X(kFlushDirectory, flush_directory, int, (const char* name), (name),     \
    changes)                                                               \
  X(kLock, lock, LockResult, (Handle handle), (handle), reads)             \
  X(kLockWindow, lock_window, LockResult,                                  \
    (Handle handle, WindowLock kind, bool wait), (handle, kind, wait),     \
    reads)                                                                 \
  X(kUnlockWindow, unlock_window, int, (Handle handle), (handle), reads)   \
  X(kIdentify, identify, int, (Handle handle, FileIdentity* identity),     \
    (handle, identity), reads)                                             \
  X(kIdentify, identify_name, int,                                         \
    (const char* name, FileIdentity* identity), (name, identity), reads)   \
  X(kSetPermissions, set_permissions, int,                                 \
    (Handle handle, uint32_t permissions), (handle, permissions), changes) \
  X(kSetExactPermissions, set_exact_permissions, int,                      \
    (Handle handle, uint32_t permissions), (handle, permissions), changes) \
  X(kRename, rename, int, (const char* from, const char* to), (from, to),  \
    changes)                                                               \
  X(kLink, link, int, (const char* existing, const char* name),            \
    (existing, name), changes)                                             \
  X(kReadLink, read_link, int, (const char* name, std::string* target),    \
    (name, target), reads)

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
