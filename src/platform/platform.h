// What a run or kalder works through: the file system, the stop signals
// and the memory, each an interface of its own (file_system.h, signals.h,
// memory.h). A Platform only names the three; whoever makes it owns them
// (PosixPlatform holds the real ones).
#ifndef DORVANT_PLATFORM_PLATFORM_H_
#define DORVANT_PLATFORM_PLATFORM_H_

#include "platform/file_system.h"
#include "platform/file_types.h"
#include "platform/memory.h"
#include "platform/signals.h"

namespace dorvant {

struct Platform {
  Platform(FileSystem& file_system, Signals& stop_signals, Memory& storage)
      : files(file_system), signals(stop_signals), memory(storage) {}

  FileSystem& files;
  Signals& signals;
  Memory& memory;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_PLATFORM_H_
