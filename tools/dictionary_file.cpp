#include "dictionary_file.h"

#include <algorithm>
#include <cstdio>

namespace dorvant::kalder {

namespace {

// Reads count bytes at the handle's position into to; the reason when it
// cannot, empty when it did.
std::string read_exactly(Platform& platform, Handle handle, uint8_t* to,
                         int32_t count) {
  int32_t filled = 0;
  while (filled < count) {
    const int32_t chunk =
        count - filled < kTransferSize ? count - filled : kTransferSize;
    const int32_t got = platform.read(handle, to + filled,
                                      static_cast<uint16_t>(chunk));
    if (got < 0) return platform.error_text();
    if (got == 0) break;
    filled += got;
  }
  return filled == count ? std::string() : "the file ended early";
}

// The header, then the blocks that hold keys, when the header is sound for
// the file's size (else the caller's layout check names the fault).
std::string read_header_and_blocks(Platform& platform, Handle handle,
                                   DictionaryFile& file,
                                   const std::vector<uint16_t>& keys) {
  const auto size = static_cast<int32_t>(file.bytes.size());
  file.header_read = read_header_fields(platform, handle, file.index);
  LayoutProblem problem;
  if (!file.header_read || !check_layout(file.index, size, &problem)) {
    return {};
  }
  block_starts(file.index, file.starts);
  std::vector<int16_t> blocks;
  for (const uint16_t key : keys) {
    const int16_t b = find_block(file.index, key);
    if (b >= 0) blocks.push_back(b);
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  for (const int16_t b : blocks) {
    const int32_t begin = block_begin(file, b);
    if (platform.seek(handle, begin, SeekFrom::kStart) != begin) {
      return platform.error_text();
    }
    std::string why = read_exactly(platform, handle, file.bytes.data() + begin,
                                   block_end(file, b) - begin);
    if (!why.empty()) return why;
  }
  return {};
}

// Takes the window lock of the open dictionary shared, waiting for an
// update that rewrites it. False, with *error, when the wait fails.
bool wait_for_whole_file(Platform& platform, Handle handle,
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

}  // namespace

bool load_dictionary(Platform& platform, const std::string& path,
                     DictionaryFile& file, std::string* error,
                     const std::vector<uint16_t>* keys,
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
  file.whole = keys == nullptr;
  if (why.empty()) file.bytes.resize(static_cast<size_t>(size));
  if (why.empty() && !file.whole) {
    why = read_header_and_blocks(platform, handle, file, *keys);
  } else if (why.empty()) {
    why = read_exactly(platform, handle, file.bytes.data(), size);
    if (why.empty() && platform.seek(handle, 0, SeekFrom::kStart) != 0) {
      why = platform.error_text();
    }
    // A header that ends early or does not fit the tables is the layout
    // check's to name, not a read error.
    file.header_read =
        why.empty() && read_header_fields(platform, handle, file.index);
    if (file.header_read) block_starts(file.index, file.starts);
  }
  platform.unlock_window(handle);
  platform.close(handle);
  if (!why.empty()) {
    file.header_read = false;
    *error = path + ": cannot be read: " + why;
    return false;
  }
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
