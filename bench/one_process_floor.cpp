// The least that an update keeping a flushed byte copy must do, in one
// process: KALDER.DIC copied to VESKOR.BAK, that copy and its directory
// flushed, then VESKOR.BAK copied back to KALDER.DIC and flushed. Reads and
// writes move PIECE bytes at a time (64 KiB unless the build says other);
// built with KERNEL_COPY, the bytes are copied inside the kernel
// (copy_file_range) instead. Run in the directory of the files; exit 0 when
// both copies are whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

#ifndef PIECE
#define PIECE 65536
#endif

namespace {

#ifndef KERNEL_COPY
char buffer[PIECE];
#endif

bool copy(const char* from, const char* to) {
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  bool whole = true;
  ssize_t got;
#ifdef KERNEL_COPY
  while ((got = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) > 0) {
  }
#else
  while (whole && (got = read(in, buffer, sizeof buffer)) > 0) {
    whole = write(out, buffer, static_cast<size_t>(got)) == got;
  }
#endif
  whole = whole && got == 0 && fsync(out) == 0;
  whole = close(in) == 0 && whole;
  return close(out) == 0 && whole;
}

bool flush_directory(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool flushed = fsync(dir) == 0;
  return close(dir) == 0 && flushed;
}

}  // namespace

int main() {
  const bool whole = copy("KALDER.DIC", "VESKOR.BAK") &&
                     flush_directory(".") &&
                     copy("VESKOR.BAK", "KALDER.DIC");
  return whole ? 0 : 1;
}
