// The file and memory services that the rest of the program relies on.
//
// Every file operation of the program goes through a Platform, so that a
// test can hand the run one that fails any single operation. The results
// follow the old system's conventions: an open gives a handle or -1; read,
// write and copy give a count or -1; seek gives the new position or -1;
// close, remove and the flushes give 0 or -1. A file name may begin with a
// drive letter and a colon ("C:VESKOR.BAK"); what a drive selects is the
// platform's business.
//
// An implementation may hold written bytes back and deliver them later: a
// write whose bytes it cannot store then makes a later write, copy, seek,
// size, flush or close of that handle fail, with the same errors.
//
// Only regular files open: a directory, a device or a FIFO fails the open
// at once (it never waits for a writer or reader), as a missing file does.
// The owner and the other names of a file are told by its identity, so
// that a caller can refuse a file that another user controls.
#ifndef DORVANT_PLATFORM_PLATFORM_H_
#define DORVANT_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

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

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading. Returns a handle above 4, or -1.
  virtual Handle open_read(const char* name, ReadMode mode) = 0;
  // Opens a file for writing, creating it or emptying it. Handle or -1.
  virtual Handle open_write(const char* name) = 0;
  // Opens a file for writing without emptying it, so that it can be
  // checked and locked before anything changes. It never follows a
  // symbolic link and never waits on a FIFO. A missing file is created
  // exclusively (never one that appears under the name meanwhile) with
  // permissions, less the umask's bits; an existing one opens only if it
  // is a regular file. Handle or -1; *found tells what stands under the
  // name: after -1 what was in the way, on success kRegular for a file
  // that was there and kNone for one that this open made.
  virtual Handle open_write_keep(const char* name, uint32_t permissions,
                                 FileKind* found) = 0;
  // Opens an existing regular file for reading and writing, neither
  // creating nor emptying it; a symbolic link is followed, as by open_read.
  // Reads, writes, copies both ways, truncate and locks all work on the one
  // handle. Handle or -1.
  virtual Handle open_update(const char* name) = 0;
  // Opens an existing file for reading without following a symbolic link
  // and without waiting on a FIFO; only a regular file opens. Handle or -1;
  // *found tells what stands under the name (kNone for nothing there).
  virtual Handle open_read_no_follow(const char* name, FileKind* found) = 0;
  // Opens a file for adding to its end, as open_write_keep opens a file:
  // no symbolic link followed, a missing file created exclusively, only a
  // regular file. Each write goes whole to the end of the file as it is
  // at that moment, in one system call and at once, so that programs
  // adding to one file never split each other's bytes. Handle or -1;
  // *found as for open_write_keep.
  virtual Handle open_append(const char* name, uint32_t permissions,
                             FileKind* found) = 0;
  // Creates a new file for writing under a name that no other program can
  // guess: directory_and_prefix followed by random letters, digits, '-'
  // and '_', into *name. The file is made exclusively, so never an existing file
  // nor one that a symbolic link under the chosen name points to, and only
  // its owner may read or write it. Handle or -1.
  virtual Handle create_temporary(const char* directory_and_prefix,
                                  std::string* name) = 0;

  // Reads at most count bytes. Returns the count delivered, 0 at the end of
  // the data, -1 on an error.
  virtual int32_t read(Handle handle, uint8_t* buffer, uint16_t count) = 0;
  // Writes count bytes. Returns the count stored or -1. A count below the
  // one asked for means the disk filled up; last_error() is then 28.
  virtual int32_t write(Handle handle, const uint8_t* data, uint16_t count) = 0;
  // Copies at most count bytes from the position of from (opened for
  // reading) to the position of to (opened for writing), moving both.
  // Returns the count copied, less than count only where from ends, 0 at
  // its end, or -1 on an error; last_error() is 28 when the disk is full.
  virtual int32_t copy(Handle from, Handle to, int32_t count) = 0;
  // Moves the file position. Returns the new position from the start, or -1.
  virtual int32_t seek(Handle handle, int32_t offset, SeekFrom from) = 0;
  // Size of the open file in bytes, or -1.
  virtual int32_t size(Handle handle) = 0;
  virtual int close(Handle handle) = 0;
  virtual int remove(const char* name) = 0;
  // Empties the open file: its length and position become 0, and bytes
  // written before that were held back, or failed to be delivered, no
  // longer count against the handle. 0, or -1.
  virtual int truncate(Handle handle) = 0;

  // Makes the file's data durable on the disk.
  virtual int flush_to_disk(Handle handle) = 0;
  // Makes the directory entry of the named file durable (after a create).
  virtual int flush_directory(const char* name) = 0;

  // An exclusive advisory lock on the open file, held until this handle is
  // closed; other handles and other processes cannot take it meanwhile. It
  // never waits: a lock that another holds gives kHeld.
  virtual LockResult lock(Handle handle) = 0;
  // Takes the window lock on the open file: shared (with other shared
  // holders), which needs a handle open for reading, or exclusive, which
  // needs one open for writing (a handle open for both may take either,
  // and taking it again changes its kind). With wait false it never
  // waits: kHeld when another handle holds it in a conflicting way. With
  // wait true it waits until it can take it. The lock belongs to this
  // handle, apart from lock()'s: either may be held without the other.
  // Held until unlock_window or the handle's close.
  virtual LockResult lock_window(Handle handle, WindowLock kind,
                                 bool wait) = 0;
  // Gives the window lock up (nothing to do when it is not held). 0, or -1.
  virtual int unlock_window(Handle handle) = 0;
  // The identity of an open file, or of the file a name reaches (links
  // followed). 0, or -1.
  virtual int identify(Handle handle, FileIdentity* identity) = 0;
  virtual int identify_name(const char* name, FileIdentity* identity) = 0;
  // Gives the open file the permission bits, less those that new files
  // may not have here (the umask). 0, or -1.
  virtual int set_permissions(Handle handle, uint32_t permissions) = 0;
  // Gives the open file exactly these permission bits (the twelve,
  // whatever the umask). 0, or -1.
  virtual int set_exact_permissions(Handle handle, uint32_t permissions) = 0;

  // Gives the file from the name to, in one step: a file under to is
  // replaced. 0, or -1.
  virtual int rename(const char* from, const char* to) = 0;
  // Gives the file existing a second name, name, which must be free
  // (error 17, EEXIST, when it is not). 0, or -1.
  virtual int link(const char* existing, const char* name) = 0;
  // What the symbolic link name holds, into *target. 0, or -1 (also for a
  // name that is no symbolic link).
  virtual int read_link(const char* name, std::string* target) = 0;

  // Holds the signals that ask a program to stop (interrupt, terminate,
  // hang-up, quit) until release_signals, which gives the number of one
  // that arrived meanwhile (of several, the first in that order), or 0.
  // Those that arrived then have no further effect.
  virtual void hold_signals() = 0;
  virtual int release_signals() = 0;

  // The error number of the last operation that failed.
  virtual int last_error() const = 0;
  // The system's words for why the last operation that failed failed: by
  // default the text of its error number.
  virtual std::string error_text() const;
  // The file that name stands for on this system, for messages: a drive
  // letter resolved to its directory. "" when name's drive does not exist.
  virtual std::string path_behind(const char* name) { return name; }

  // Storage for the run's buffers; nullptr when none can be had.
  virtual uint8_t* allocate(int32_t bytes) = 0;
  virtual void release(uint8_t* block) = 0;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_PLATFORM_H_
