// DORVANT: brings KALDER.DIC up to date with the requests in KALDER.ADD.
// The options answer the run's questions for a script (run/options.h).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/drive_map.h"
#include "platform/posix_platform.h"
#include "platform/stdio_console.h"
#include "run/options.h"
#include "run/run.h"

namespace {

constexpr size_t reserve_for_run() {
  size_t bytes = 0;
  for (const int32_t size : dorvant::kRunBufferSizes) {
    bytes += dorvant::PosixMemory::reserved_bytes(static_cast<size_t>(size));
  }
  return bytes;
}

// Under AddressSanitizer the buffers come from the free store, which
// guards the bytes around each: in one reserve a write past the end of
// one buffer would land unseen in the next.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGuardedBuffers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kGuardedBuffers = true;
#else
constexpr bool kGuardedBuffers = false;
#endif
#else
constexpr bool kGuardedBuffers = false;
#endif

}  // namespace

int main(int argc, char** argv) {
  // A closed standard handle would be given to the first file opened, and
  // messages would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
  const dorvant::CommandLine line = dorvant::parse_command_line(argc, argv);
  switch (line.command) {
    case dorvant::Command::kHelp:
      std::fputs(dorvant::kUsageText, stdout);
      return 0;
    case dorvant::Command::kVersion:
      std::fputs(dorvant::version_text().c_str(), stdout);
      return 0;
    case dorvant::Command::kUsageError:
      std::fprintf(stderr, "dorvant: %s\n%s", line.problem.c_str(),
                   dorvant::kUsageHint);
      return dorvant::kUsageExit;
    case dorvant::Command::kRun:
      break;
  }
  std::signal(SIGPIPE, SIG_IGN);
  dorvant::PosixPlatform platform(dorvant::DriveMap::from_environment());
  if (!kGuardedBuffers) {
    // The run's buffers in the program's own storage, which takes no
    // system call to have or to give back (PosixMemory); held here, where
    // the platform that hands them out is made, for the whole process.
    alignas(dorvant::PosixMemory::kReserveAlignment) static uint8_t
        run_buffers[reserve_for_run()];
    platform.reserve_memory(run_buffers, sizeof run_buffers);
  }
  dorvant::StdioConsole console;
  return dorvant::run_update(platform, console, line.options);
}
