#include "dictionary_file.h"

#include <cstdio>

#include "platform/posix_platform.h"

namespace dorvant::kalder {

bool load_dictionary(const std::string& path, DictionaryFile& file,
                     std::string* error) {
  PosixPlatform platform{DriveMap{}};
  return load_dictionary(platform, path, file, error);
}

// Takes the window lock of the open dictionary shared, waiting for an
// update that rewrites it. False, with *error, when the wait fails.
static bool wait_for_whole_file(Platform& platform, Handle handle,
                                const std::string& path, std::string* error,
                                const MessageStream* waiting) {
  if (platform.lock_window(handle, WindowLock::kShared, false) !=
      LockResult::kHeld) {
    return true;  // taken, or a file system without such locks
  }
  if (waiting != nullptr && waiting->terminal()) {
    std::fprintf(waiting->stream(),
                 "kalder: waiting for an update of %s to finish\n",
                 waiting->shown(path).c_str());
    std::fflush(waiting->stream());
  }
  if (platform.lock_window(handle, WindowLock::kShared, true) ==
      LockResult::kTaken) {
    return true;
  }
  *error = path + ": cannot wait for the update to finish: " +
           platform.error_text();
  return false;
}

bool load_dictionary(Platform& platform, const std::string& path,
                     DictionaryFile& file, std::string* error,
                     const MessageStream* waiting) {
  const Handle handle = platform.open_read(path.c_str(), ReadMode::kBinary);
  if (handle < 0) {
    *error = path + ": cannot be opened: " +
             platform.error_text();
    return false;
  }
  if (!wait_for_whole_file(platform, handle, path, error, waiting)) {
    platform.close(handle);
    return false;
  }
  // Why the bytes could not be read: the system's reason, or a file that
  // ended before its size.
  std::string why;
  const int32_t size = platform.size(handle);
  if (size < 0) why = platform.error_text();
  int32_t filled = 0;
  if (why.empty()) {
    file.bytes.resize(static_cast<size_t>(size));
    while (filled < size) {
      const int32_t chunk = size - filled < kTransferSize ? size - filled
                                                          : kTransferSize;
      const int32_t got = platform.read(handle, file.bytes.data() + filled,
                                        static_cast<uint16_t>(chunk));
      if (got < 0) why = platform.error_text();
      if (got <= 0) break;
      filled += got;
    }
    if (why.empty() && filled != size) why = "the file ended early";
  }
  if (why.empty() && platform.seek(handle, 0, SeekFrom::kStart) != 0) {
    why = platform.error_text();
  }
  // A header that ends early or does not fit the tables is the layout
  // check's to name, not a read error.
  file.header_read =
      why.empty() && read_header_fields(platform, handle, file.index);
  platform.unlock_window(handle);
  platform.close(handle);
  if (!why.empty()) {
    *error = path + ": cannot be read: " + why;
    return false;
  }
  if (file.header_read) block_starts(file.index, file.starts);
  return true;
}

int32_t block_begin(const DictionaryFile& file, int b) {
  return file.starts[b];
}

int32_t block_end(const DictionaryFile& file, int b) {
  return b + 1 < file.index.block_count
             ? file.starts[b + 1]
             : static_cast<int32_t>(file.bytes.size());
}

}  // namespace dorvant::kalder
