/*
 * Loads a dictionary in one pass: the bytes in pieces, then the header decoded from them, then the
 * block starts worked out from that header. The two accessors only look up those starts, so they
 * depend on a read that set header_read.
 */
#include "dictionary/dictionary_bytes.h"

#include <cerrno>

namespace dorvant {

bool read_dictionary_bytes(File& source, DictionaryFile& file,
                           std::string* why, Status* failure) {
  Status unused;
  if (failure == nullptr) failure = &unused;
  file.bytes.clear();
  file.header_read = false;
  file.whole = true;
  // A pipe has no size: it is read until it ends.
  int32_t size = 0;
  Status sized = source.size(&size);
  const bool stream = !sized.ok() && sized.error() == ESPIPE;
  if (!sized.ok() && !stream) {
    *failure = std::move(sized);
    *why = failure->reason();
    return false;
  }
  // One byte over the limit, so that a pipe of exactly kMaxDictionaryBytes passes and a longer one
  // shows itself by filling the extra byte.
  if (stream) size = kMaxDictionaryBytes + 1;
  file.bytes.resize(static_cast<size_t>(size));
  int32_t filled = 0;
  while (filled < size) {
    const int32_t chunk =
        size - filled < kTransferSize ? size - filled : kTransferSize;
    int32_t got = 0;
    Status read = source.read(file.bytes.data() + filled,
                              static_cast<uint16_t>(chunk), &got);
    if (!read.ok()) {
      *failure = std::move(read);
      *why = failure->reason();
      return false;
    }
    // The normal end of a pipe; a regular file that stops here has filled below size and is
    // refused below.
    if (got == 0) break;
    filled += got;
  }
  if (stream) {
    if (filled > kMaxDictionaryBytes) {
      *why = "longer than any dictionary (more than " +
             std::to_string(kMaxDictionaryBytes) + " bytes)";
      *failure = source.failure(Operation::kRead, *why);
      return false;
    }
    // The spare room must go, since block_end takes the vector's size as the last block's end.
    file.bytes.resize(static_cast<size_t>(filled));
  } else if (filled != size) {
    *why = "the file ended early";
    *failure = source.ended_early(filled, size);
    return false;
  }
  // A header that does not decode still returns true, with starts not filled in.
  file.header_read = decode_header_part(file.bytes.data(), file.bytes.size(),
                                        file.index) == HeaderRead::kWhole;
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

}  // namespace dorvant
