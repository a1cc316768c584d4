// The yardstick of an update: the system calls a dorvant run makes on its
// three files, in its order, with none of its own work between them. Run
// in the directory of KALDER.DIC and KALDER.ADD (VESKOR.BAK absent); exit 0
// when every call did what it must. Build it as dorvant is built, linked
// statically (bench/tables.py does).
//
// A run's I/O, as strace shows it (the lines below name the calls):
//
//   KALDER.DIC opened twice to read, the second handle locked (flock);
//     the header read through a 64 KiB window (pread)
//   KALDER.ADD opened and read to its end (pread)
//   VESKOR.BAK created (O_CREAT | O_EXCL | O_NOFOLLOW), locked, its bits
//     set (fchmod), emptied (ftruncate); the dictionary copied into it
//     inside the kernel (copy_file_range to the end); flushed (fsync); its
//     directory flushed
//   VESKOR.BAK opened to read; KALDER.DIC opened to write, emptied
//     (O_TRUNC); the first 64 KiB read and written (pread, pwrite); the
//     rest copied inside the kernel; the header written again at 0; the
//     new dictionary flushed (fsync)
//
// What a run reads and writes for its records (the windows about the
// blocks they touch) is the run's own work, not the yardstick's.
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

bool failed(const char* what) {
  std::perror(what);
  return false;
}

// Reads a file to its end through the window, as the list is read.
bool read_to_end(int fd) {
  off_t at = 0;
  ssize_t got;
  while ((got = pread(fd, window, kWindow, at)) > 0) at += got;
  return got == 0 || failed("pread");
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

struct Files {
  int dictionary = -1;  // KALDER.DIC as read at the start
  int lock = -1;        // the handle that holds the run's lock
  int list = -1;
  int backup = -1;
};

// The dictionary and its lock, the header read; then the list.
bool open_inputs(Files& f) {
  struct stat st;
  f.dictionary = open("KALDER.DIC", O_RDONLY | O_CLOEXEC);
  f.lock = open("KALDER.DIC", O_RDONLY | O_CLOEXEC);
  if (f.dictionary < 0 || f.lock < 0) return failed("open KALDER.DIC");
  if (fstat(f.dictionary, &st) != 0 || flock(f.lock, LOCK_EX | LOCK_NB) != 0) {
    return failed("lock KALDER.DIC");
  }
  if (pread(f.dictionary, window, kWindow, 0) < 0) return failed("pread");
  f.list = open("KALDER.ADD", O_RDONLY | O_CLOEXEC);
  if (f.list < 0 || fstat(f.list, &st) != 0) return failed("open KALDER.ADD");
  return read_to_end(f.list);
}

// VESKOR.BAK made, a whole copy, flushed with its directory.
bool make_backup(Files& f) {
  f.backup = open("VESKOR.BAK",
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (f.backup < 0) return failed("open VESKOR.BAK");
  if (flock(f.backup, LOCK_EX | LOCK_NB) != 0 || fchmod(f.backup, 0644) != 0 ||
      ftruncate(f.backup, 0) != 0) {
    return failed("prepare VESKOR.BAK");
  }
  if (!copy_rest(f.dictionary, f.backup, 0)) return false;
  if (fsync(f.backup) != 0) return failed("fsync VESKOR.BAK");
  if (!flush_directory(".")) return false;
  close(f.dictionary);
  close(f.list);
  return true;
}

// KALDER.DIC emptied and written again from the backup, flushed.
bool rebuild(Files& f) {
  const int source = open("VESKOR.BAK", O_RDONLY | O_CLOEXEC);
  if (source < 0) return failed("open VESKOR.BAK");
  const int target =
      open("KALDER.DIC", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (target < 0) return failed("open KALDER.DIC");
  const ssize_t head = pread(source, window, kWindow, 0);
  if (head < 0 || pwrite(target, window, static_cast<size_t>(head), 0) != head) {
    return failed("header");
  }
  if (!copy_rest(source, target, head)) return false;
  // The header again, with the moved offsets: its two counts (little
  // endian) give its size.
  const auto count = [](int at) {
    return static_cast<unsigned char>(window[at]) |
           static_cast<unsigned char>(window[at + 1]) << 8;
  };
  const ssize_t header = 6 + 4 * count(0) + 2 * count(2);
  if (header > head || pwrite(target, window, static_cast<size_t>(header), 0) != header) {
    return failed("pwrite");
  }
  if (fsync(target) != 0) return failed("fsync KALDER.DIC");
  const bool closed = close(target) == 0;
  close(source);
  close(f.backup);
  close(f.lock);
  return closed || failed("close KALDER.DIC");
}

}  // namespace

int main() {
  Files files;
  return open_inputs(files) && make_backup(files) && rebuild(files) ? 0 : 1;
}
