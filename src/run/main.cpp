// DORVANT: brings KALDER.DIC up to date with the requests in KALDER.ADD.
// Command-line arguments are ignored.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/drive_map.h"
#include "platform/posix_platform.h"
#include "platform/stdio_console.h"
#include "run/run.h"

int main() {
  // A closed standard handle would be given to the first file opened, and
  // messages would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  dorvant::PosixPlatform platform(dorvant::DriveMap::from_environment());
  dorvant::StdioConsole console;
  return dorvant::run_update(platform, console);
}
