// The yardstick of an update: the system calls a dorvant run makes on its
// three files, in its order, with none of its own work between them. Run
// in the directory of KALDER.DIC and KALDER.ADD (VESKOR.BAK absent); exit 0
// when every call did what it must. Build it as dorvant is built, linked
// statically (bench/tables.py does).
//
// A run's I/O, as strace shows it (the lines below name the calls):
//
//   KALDER.DIC opened once to read and write, locked (flock); the header
//     read through a 64 KiB window (pread)
//   KALDER.ADD opened and read to its end straight into a buffer, in one
//     read of 14990 bytes, and one byte more to see that it ended (pread)
//   VESKOR.BAK looked for (an open that fails), then created empty
//     (O_CREAT | O_EXCL | O_NOFOLLOW) and locked, to hold the drive's lock;
//     the new backup made beside it under a name of its own (created
//     exclusively, locked, its bits set with fchmod), the dictionary
//     copied into it inside the kernel (copy_file_range to the end) and
//     its write-back started at once (sync_file_range, SYNC_FILE_RANGE_WRITE,
//     not waited for); the dictionary read whole into memory in 60 KiB
//     pieces (pread) through its own handle, which the run merges from
//     while the disk writes the copy; the new backup flushed (fsync),
//     renamed over VESKOR.BAK, the directory flushed
//   VESKOR.BAK opened to read, as the source of a putting back
//   the window lock of KALDER.DIC taken (fcntl F_OFD_SETLKW), the
//     dictionary emptied through its handle (ftruncate), the new
//     dictionary's blocks written from memory behind the header's room in
//     32 KiB pieces (pwrite) and flushed (fsync), then its header in front
//     of them (pwrite) and flushed again (fsync), the window lock let go
//
// A run's processing, and the bytes by which its records make the new
// dictionary longer or shorter, are the run's own work, not the
// yardstick's.
//
// Each step of the flow is one function below, so that a change of the
// run's I/O is a change of the step that moved.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace {

constexpr size_t kWindow = 65536;  // the platform's read and write window
char window[kWindow];
// The pieces in which the run reads the dictionary into memory and writes
// the new one from memory (merge/dictionary_image.h).
constexpr size_t kSourceRead = 61440;
constexpr size_t kImageWrite = 32768;
// The dictionary in memory: the format's largest file and some room.
constexpr size_t kImage = 1331200;
char image[kImage];
// The rebuild window lock: one byte far past any dictionary's end.
constexpr off_t kWindowLockByte = off_t{1} << 40;

bool failed(const char* what) {
  std::perror(what);
  return false;
}

// The list's one read (its buffer, less room behind it), read on to the
// count or the end as the platform reads, and then the one byte more
// that tells whether the list ended there.
constexpr size_t kListRead = 14990;

bool read_list(int fd) {
  size_t at = 0;
  ssize_t got = 0;
  while (at < kListRead &&
         (got = pread(fd, window + at, kListRead - at, static_cast<off_t>(at))) > 0) {
    at += static_cast<size_t>(got);
  }
  if (got < 0) return failed("pread");
  return pread(fd, window + kListRead, 1, static_cast<off_t>(at)) >= 0 ||
         failed("pread");
}

// Copies from byte at of in, to the same byte of out, to the end of in,
// inside the kernel, as the platform's copy does (its own positions).
bool copy_rest(int in, int out, off_t at) {
  off_t from = at;
  off_t to = at;
  ssize_t got;
  while ((got = copy_file_range(in, &from, out, &to, 0x7fffffff, 0)) > 0) {
  }
  return got == 0 || failed("copy_file_range");
}

bool flush_directory(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed("open .");
  const bool flushed = fsync(dir) == 0 || failed("fsync .");
  return close(dir) == 0 && flushed;
}

bool window_lock(int fd, short type, int command) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kWindowLockByte;
  lock.l_len = 1;
  return fcntl(fd, command, &lock) == 0 || failed("window lock");
}

struct Files {
  int dictionary = -1;  // KALDER.DIC, read and written through this handle
  int list = -1;
  int drive_lock = -1;  // the empty VESKOR.BAK that holds the drive's lock
  int backup = -1;      // the new backup
  int source = -1;      // VESKOR.BAK opened again
  size_t size = 0;      // bytes of the dictionary read into image
};

// The dictionary opened and locked, the header read; then the list.
bool open_inputs(Files& f) {
  struct stat st;
  f.dictionary = open("KALDER.DIC", O_RDWR | O_CLOEXEC);
  if (f.dictionary < 0) return failed("open KALDER.DIC");
  if (fstat(f.dictionary, &st) != 0 ||
      flock(f.dictionary, LOCK_EX | LOCK_NB) != 0) {
    return failed("lock KALDER.DIC");
  }
  if (pread(f.dictionary, window, kWindow, 0) < 0) return failed("pread");
  f.list = open("KALDER.ADD", O_RDONLY | O_CLOEXEC);
  if (f.list < 0 || fstat(f.list, &st) != 0) return failed("open KALDER.ADD");
  return read_list(f.list);
}

// The dictionary read whole into memory through its own handle, where a
// run merges.
bool read_dictionary(Files& f) {
  struct stat st;
  if (fstat(f.dictionary, &st) != 0) return failed("fstat KALDER.DIC");
  ssize_t got;
  const size_t size = static_cast<size_t>(st.st_size);
  const size_t end = size < kImage ? size : kImage;
  while (f.size < end &&
         (got = pread(f.dictionary, image + f.size,
                      end - f.size < kSourceRead ? end - f.size : kSourceRead,
                      static_cast<off_t>(f.size))) > 0) {
    f.size += static_cast<size_t>(got);
  }
  return f.size == size || failed("read KALDER.DIC");
}

// The new backup made whole and flushed under a name of its own, renamed
// over VESKOR.BAK, the directory flushed.
bool make_backup(Files& f) {
  struct stat st;
  const int older = open("VESKOR.BAK", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (older >= 0) close(older);  // the benchmark removes it: none is there
  f.drive_lock = open("VESKOR.BAK",
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0644);
  if (f.drive_lock < 0 || flock(f.drive_lock, LOCK_EX | LOCK_NB) != 0 ||
      stat("VESKOR.BAK", &st) != 0) {
    return failed("lock VESKOR.BAK");
  }
  const char* const fresh = "VESKOR.BAK.new-floor";
  f.backup = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
  if (f.backup < 0 || flock(f.backup, LOCK_EX | LOCK_NB) != 0 ||
      fchmod(f.backup, 0644) != 0) {
    return failed("make the new backup");
  }
  if (!copy_rest(f.dictionary, f.backup, 0)) return false;
  // Not checked: the run goes on whatever it gives, and the fsync tells
  // any write error.
  sync_file_range(f.backup, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!read_dictionary(f)) return false;
  if (fsync(f.backup) != 0) return failed("fsync the new backup");
  if (fstat(f.backup, &st) != 0 || stat("VESKOR.BAK", &st) != 0 ||
      fstat(f.drive_lock, &st) != 0 || rename(fresh, "VESKOR.BAK") != 0) {
    return failed("rename the new backup");
  }
  if (!flush_directory(".")) return false;
  close(f.list);
  return true;
}

// VESKOR.BAK opened again and checked, as the run keeps it to put the
// dictionary back from.
bool open_source(Files& f) {
  struct stat st;
  f.source = open("VESKOR.BAK", O_RDONLY | O_CLOEXEC);
  if (f.source < 0 || fstat(f.source, &st) != 0) {
    return failed("open VESKOR.BAK");
  }
  return true;
}

// Writes bytes from..to of the image at the same positions, in the run's
// pieces.
bool write_range(int fd, size_t from, size_t to) {
  for (size_t at = from; at < to; at += kImageWrite) {
    const size_t piece = to - at < kImageWrite ? to - at : kImageWrite;
    if (pwrite(fd, image + at, piece, static_cast<off_t>(at)) !=
        static_cast<ssize_t>(piece)) {
      return failed("pwrite");
    }
  }
  return true;
}

// The header's length, from its block and wrap counts.
size_t header_length(const Files& f) {
  if (f.size < 4) return f.size;
  const auto word = [](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(image[at])) |
           static_cast<size_t>(static_cast<unsigned char>(image[at + 1])) << 8;
  };
  const size_t length = 6 + 4 * word(0) + 2 * word(2);
  return length < f.size ? length : f.size;
}

// KALDER.DIC emptied and written from memory through its own handle,
// under the window lock: the blocks behind the header's room, flushed,
// then the header in front of them, flushed again.
bool rebuild(Files& f) {
  struct stat st;
  if (stat("KALDER.DIC", &st) != 0) return failed("stat KALDER.DIC");
  if (!window_lock(f.dictionary, F_WRLCK, F_OFD_SETLKW)) return false;
  if (ftruncate(f.dictionary, 0) != 0) return failed("ftruncate");
  const size_t header = header_length(f);
  if (!write_range(f.dictionary, header, f.size)) return false;
  if (fsync(f.dictionary) != 0) return failed("fsync KALDER.DIC");
  if (!write_range(f.dictionary, 0, header)) return false;
  if (fsync(f.dictionary) != 0) return failed("fsync KALDER.DIC");
  if (!window_lock(f.dictionary, F_UNLCK, F_OFD_SETLK)) return false;
  close(f.source);
  close(f.backup);
  close(f.drive_lock);
  return close(f.dictionary) == 0 || failed("close KALDER.DIC");
}

}  // namespace

int main() {
  Files files;
  return open_inputs(files) && make_backup(files) && open_source(files) &&
                 rebuild(files)
             ? 0
             : 1;
}
