#include "dictionary_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace dorvant::kalder {

namespace {

// Reads count bytes at the file's position into to; the reason when it
// cannot, empty when it did.
std::string read_exactly(File& file, uint8_t* to, int32_t count) {
  int32_t filled = 0;
  while (filled < count) {
    const int32_t chunk =
        count - filled < kTransferSize ? count - filled : kTransferSize;
    int32_t got = 0;
    const Status read =
        file.read(to + filled, static_cast<uint16_t>(chunk), &got);
    if (!read.ok()) return read.reason();
    if (got == 0) break;
    filled += got;
  }
  return filled == count ? std::string() : "the file ended early";
}

// The header, then the blocks that hold keys, when the header is sound for
// the file's size (else the caller's layout check names the fault).
std::string read_header_and_blocks(File& dictionary,
                                   DictionaryFile& file,
                                   const std::vector<uint16_t>& keys) {
  const auto size = static_cast<int32_t>(file.bytes.size());
  file.header_read = read_header_fields(dictionary, file.index).ok();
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
    const Status sought = dictionary.seek(begin, SeekFrom::kStart);
    if (!sought.ok()) return sought.reason();
    std::string why = read_exactly(dictionary, file.bytes.data() + begin,
                                   block_end(file, b) - begin);
    if (!why.empty()) return why;
  }
  return {};
}

// Takes the window lock of the open dictionary shared, waiting for an
// update that rewrites it. False, with *error, when the wait fails.
bool wait_for_whole_file(File& dictionary, const std::string& path,
                         std::string* error, const MessageStream* waiting) {
  bool held = false;
  dictionary.lock_window(WindowLock::kShared, false, &held);
  if (!held) return true;  // taken, or a file system without such locks
  if (waiting != nullptr && waiting->terminal()) {
    std::fprintf(waiting->stream(),
                 "kalder: waiting for an update of %s to finish\n",
                 waiting->shown(path).c_str());
    std::fflush(waiting->stream());
  }
  const Status waited = dictionary.lock_window(WindowLock::kShared, true);
  if (waited.ok()) return true;
  *error = path + ": cannot wait for the update to finish: " + waited.reason();
  return false;
}

}  // namespace

bool load_dictionary(Platform& platform, const std::string& path,
                     DictionaryFile& file, std::string* error,
                     const std::vector<uint16_t>* keys,
                     const MessageStream* waiting) {
  // "-" is standard input, and a pipe or a FIFO is read as well: to its
  // end, whole, and without a lock, which no update of it can hold.
  const char* name = path == "-" ? "/dev/stdin" : path.c_str();
  File dictionary;
  const Status opened =
      platform.files.open_read(name, ReadMode::kStream, &dictionary);
  if (!opened.ok()) {
    *error = path + ": cannot be opened: " + opened.reason();
    return false;
  }
  // Why the bytes could not be read: the system's reason, or a file that
  // ended before its size.
  std::string why;
  int32_t size = 0;
  Status sized = dictionary.size(&size);
  const bool stream = !sized.ok() && sized.error() == ESPIPE;
  if (!sized.ok() && !stream) why = sized.reason();
  if (why.empty() && !stream) {
    if (!wait_for_whole_file(dictionary, path, error, waiting)) return false;
    // The size of the whole file, once no update rewrites it.
    sized = dictionary.size(&size);
    if (!sized.ok()) why = sized.reason();
  }
  file.whole = keys == nullptr || stream;
  if (why.empty() && !file.whole) {
    file.bytes.resize(static_cast<size_t>(size));
    why = read_header_and_blocks(dictionary, file, *keys);
  } else if (why.empty()) {
    // A header that ends early or does not fit the tables is the layout
    // check's to name, not a read error.
    read_dictionary_bytes(dictionary, file, &why);
  }
  if (!stream) dictionary.unlock_window();
  // Only read: its close loses nothing.
  dictionary.close();
  if (!why.empty()) {
    file.header_read = false;
    *error = path + ": cannot be read: " + why;
    return false;
  }
  return true;
}

}  // namespace dorvant::kalder
