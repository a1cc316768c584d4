// The kinds of value that the file operations take and give: handles,
// read modes, identities, locks.
#ifndef DORVANT_PLATFORM_FILE_TYPES_H_
#define DORVANT_PLATFORM_FILE_TYPES_H_

#include <cstdint>

namespace dorvant {

using Handle = int16_t;

// Error number of a write that found no room on the disk.
constexpr int kErrorNoSpace = 28;

enum class ReadMode {
  kBinary,  // bytes pass unchanged
  kText,    // CR before LF dropped, Ctrl-Z ends the data
  // Bytes pass unchanged, and besides a regular file a pipe, a FIFO or a
  // device may be read: forward only, without a size or a seek. The open
  // waits for a FIFO's writer, as any reader of one does.
  kStream,
};

enum class SeekFrom { kStart, kCurrent, kEnd };

// What a name holds, as an open that keeps its file finds it.
enum class FileKind {
  kNone,          // nothing: no file, or one not examined
  kRegular,       // a regular file, which the open could still not use
  kDirectory,
  kSymbolicLink,  // never followed by an open that keeps its file
  kOther,         // a FIFO, a device or a socket
};

// What tells one file from another, and whether it changed.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;  // time of the last change of the data
  uint32_t permissions = 0;  // the nine rwx bits and their three above
  uint32_t names = 1;        // the names (hard links) the file has
  // Whether the file belongs to the user the program runs as (its
  // effective user id).
  bool runner_owns = true;
  // kRegular, kDirectory or kOther (links are followed).
  FileKind kind = FileKind::kRegular;

  bool same_file(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool unchanged_since(const FileIdentity& before) const {
    return same_file(before) && size == before.size &&
           modified_ns == before.modified_ns;
  }
};


// What lock() and lock_window() found.
enum class LockResult { kTaken, kHeld, kFailed };

// The two locks of a dictionary. lock() is the updaters' lock, held by a
// run for its whole length. The window lock is a second lock apart from
// it, which an update takes exclusive around the time KALDER.DIC is
// emptied and rewritten, and a reader takes shared around its read, so
// that no reader ever sees a half-written dictionary.
enum class WindowLock { kShared, kExclusive };

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FILE_TYPES_H_
