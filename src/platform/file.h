// One open file: its file system, its handle and the program's name for it
// ("KALDER.DIC", "C:VESKOR.BAK"), which every failure on it names.
//
// A File is had from a FileSystem's open, moves but is never copied, and
// closes itself when it goes (silently: a close whose failure matters is
// asked for by close()). Each operation is one call of its file system and
// returns a Status made where it failed, with the operation, the file, the
// path behind its name and the system's reason.
//
// A file system may hold written bytes back and deliver them later: a
// write whose bytes it cannot store then makes a later write, copy, seek,
// size, flush or close of the file fail, with the same error.
#ifndef DORVANT_PLATFORM_FILE_H_
#define DORVANT_PLATFORM_FILE_H_

#include <cstdint>
#include <string>
#include <utility>

#include "platform/file_types.h"
#include "platform/status.h"

namespace dorvant {

class FileSystem;

class File {
 public:
  // No file.
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const { return handle_ > 0; }
  const std::string& name() const { return name_; }
  // The name that failures on the file carry from now on (after a rename).
  void set_name(std::string name) { name_ = std::move(name); }

  // Reads at most count bytes into buffer; *got is the count delivered,
  // 0 at the end of the data.
  Status read(uint8_t* buffer, uint16_t count, int32_t* got);
  // Reads count bytes; ended_early when the file ends before them.
  Status read_exactly(uint8_t* buffer, uint16_t count);
  // Writes count bytes whole; a disk that filled up on the way gives
  // stored_part, with the full disk's error. *put (when given) is the
  // count of bytes stored, which a caller that keeps the rest for later
  // needs: 0 after a failure that stored none.
  Status write(const uint8_t* data, uint16_t count, int32_t* put = nullptr);
  // Copies at most count bytes from where from stands to where this file
  // stands, moving both; *copied is less than count only where from ends,
  // 0 at its end. A failure names this file and from as the other.
  Status copy_from(File& from, int32_t count, int32_t* copied);
  // Moves the file position; *position (when given) is the new one.
  Status seek(int32_t offset, SeekFrom from, int32_t* position = nullptr);
  Status size(int32_t* bytes);
  // Empties the file: its length and position become 0, and bytes written
  // before that were held back, or failed to be delivered, no longer count.
  Status truncate();
  // Makes the file's data durable on the disk.
  Status flush();
  // Starts the disk writing what the system already holds of the file,
  // without waiting, so that a flush later finds less to do. It makes
  // nothing durable, and bytes still held back in the handle wait for the
  // flush; a write error, if any, is the flush's to tell.
  Status start_write_back();
  // The updaters' lock: exclusive, advisory, held until the file closes,
  // never waited for. *held (when given) tells a lock that another holds
  // from a failure of the call, both of which fail.
  Status lock(bool* held = nullptr);
  // The window lock (see WindowLock): shared, which needs a file open for
  // reading, or exclusive, which needs one open for writing; with wait,
  // waited for. *held as for lock(). Held until unlock_window or close.
  Status lock_window(WindowLock kind, bool wait, bool* held = nullptr);
  Status unlock_window();
  Status identify(FileIdentity* identity);
  // The permission bits, less those that new files may not have here (the
  // umask).
  Status set_permissions(uint32_t permissions);
  // Exactly these permission bits (the twelve, whatever the umask).
  Status set_exact_permissions(uint32_t permissions);
  // Closes the file; done when it was not open.
  Status close();

  // A failure of operation on this file for the program's own reason
  // (a file longer than any dictionary, say).
  Status failure(Operation operation, std::string reason);
  // A file that ended after got of the count bytes that its reader needed
  // (the reader gathered them over several reads).
  Status ended_early(int32_t got, int32_t count);
  // A fault the program found in this file, in its own wording (with %s
  // where the file goes).
  Status fault(const char* wording, std::string reason);

 private:
  friend class FileSystem;
  File(FileSystem& files, Handle handle, std::string name);

  // The failure of operation on this file, as its file system tells it.
  Status failed(Operation operation);

  FileSystem* files_ = nullptr;
  Handle handle_ = 0;
  std::string name_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_FILE_H_
