// The operations on names: opens that hand back File objects, temporaries,
// removal, renames, links, identities by name, directory flushes, and the
// path behind a name. A file name may begin with a drive letter and a colon
// ("C:VESKOR.BAK"); what a drive selects is the file system's business.
//
// Every file operation of the program goes through a FileSystem, so that a
// test can hand the run one that fails any single operation. The public
// calls are the same on every file system and make the Status of a
// failure where it happens; what differs is the protected do_<call> of the
// operation list (operation.h), which a file system implements and which
// only File and these public calls reach.
//
// Only regular files open: a directory, a device or a FIFO fails the open
// at once (it never waits for a writer or reader), as a missing file does.
// The owner and the other names of a file are told by its identity, so
// that a caller can refuse a file that another user controls.
#ifndef DORVANT_PLATFORM_FILE_SYSTEM_H_
#define DORVANT_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/file_types.h"
#include "platform/operation.h"
#include "platform/status.h"

namespace dorvant {

// Declares a file system's own implementation of one call of the list;
// DORVANT_FILE_CALLS(DORVANT_FILE_CALL_OVERRIDE) declares them all.
#define DORVANT_FILE_CALL_OVERRIDE(operation, call, Result, parameters, \
                                   arguments, effect)                   \
  Result do_##call parameters override;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading.
  Status open_read(const char* name, ReadMode mode, File* file);
  // Opens a file for writing, creating it or emptying it.
  Status open_write(const char* name, File* file);
  // Opens a file for writing without emptying it, so that it can be
  // checked and locked before anything changes. It never follows a
  // symbolic link and never waits on a FIFO. A missing file is created
  // exclusively (never one that appears under the name meanwhile) with
  // permissions, less the umask's bits; an existing one opens only if it
  // is a regular file. *found tells what stands under the name: after a
  // failure what was in the way, else kRegular for a file that was there
  // and kNone for one that this open made.
  Status open_write_keep(const char* name, uint32_t permissions,
                         FileKind* found, File* file);
  // Opens an existing regular file for reading and writing, neither
  // creating nor emptying it; a symbolic link is followed, as by
  // open_read. Reads, writes, copies both ways, truncate and locks all
  // work on the one file.
  Status open_update(const char* name, File* file);
  // Opens an existing file for reading without following a symbolic link
  // and without waiting on a FIFO; only a regular file opens. *found tells
  // what stands under the name (kNone for nothing there).
  Status open_read_no_follow(const char* name, FileKind* found, File* file);
  // Opens a file for adding to its end, as open_write_keep opens a file.
  // Each write goes whole to the end of the file as it is at that moment,
  // in one system call and at once, so that programs adding to one file
  // never split each other's bytes.
  Status open_append(const char* name, uint32_t permissions, FileKind* found,
                     File* file);
  // Creates a new file for writing under a name that no other program can
  // guess: directory_and_prefix followed by random letters, digits, '-'
  // and '_', which becomes the file's name. The file is made exclusively,
  // so never an existing file nor one that a symbolic link under the
  // chosen name points to, and only its owner may read or write it. A
  // failure names directory_and_prefix.
  Status create_temporary(const char* directory_and_prefix, File* file);

  Status remove(const char* name);
  // Gives the file from the name to, in one step: a file under to is
  // replaced. The failure names to, and from as the other.
  Status rename(const char* from, const char* to);
  // Gives the file existing a second name, name, which must be free
  // (error 17, EEXIST, when it is not).
  Status link(const char* existing, const char* name);
  // What the symbolic link name holds, into *target (a failure also for a
  // name that is no symbolic link).
  Status read_link(const char* name, std::string* target);
  // The identity of the file that a name reaches (links followed).
  Status identify_name(const char* name, FileIdentity* identity);
  // Makes the directory entry of the named file durable (after a create).
  Status flush_directory(const char* name);

  // The file that name stands for on this system, for messages: a drive
  // letter resolved to its directory. "" when name's drive does not exist.
  std::string path_behind(const char* name) { return do_path_behind(name); }

 protected:
#define DORVANT_FILE_CALL_DECLARATION(operation, call, Result, parameters, \
                                      arguments, effect)                   \
  virtual Result do_##call parameters = 0;
  DORVANT_FILE_CALLS(DORVANT_FILE_CALL_DECLARATION)
#undef DORVANT_FILE_CALL_DECLARATION

  // The error number of the last call that failed.
  virtual int do_last_error() const = 0;
  // The system's words for why the last call that failed failed: by
  // default the text of its error number.
  virtual std::string do_error_text() const;
  virtual std::string do_path_behind(const char* name) { return name; }

 private:
  friend class File;
  friend class ForwardingFileSystem;
  friend class Status;  // reads the reason of the failure it is made for

  // The failure of operation on name, for the reason of the last failure.
  Status failed(Operation operation, const std::string& name);
  // An open that gave handle: the File into *file, else the failure.
  Status opened(Operation operation, Handle handle, const char* name,
                File* file);
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FILE_SYSTEM_H_
