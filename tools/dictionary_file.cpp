#include "dictionary_file.h"

namespace dorvant::kalder {

bool load_dictionary(Platform& platform, const std::string& path,
                     DictionaryFile& file, std::string* error) {
  const Handle handle = platform.open_read(path.c_str(), ReadMode::kBinary);
  if (handle < 0) {
    *error = path + ": cannot be opened: " +
             platform.error_text();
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
