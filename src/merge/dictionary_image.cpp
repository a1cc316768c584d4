#include "merge/dictionary_image.h"

#include <cstring>

namespace dorvant {

void start_image(DictionaryImage& image, const BlockIndex& index) {
  image.length = encode_header(index, image.bytes);
}

bool append_to_image(DictionaryImage& image, const uint8_t* bytes,
                     int32_t count) {
  if (count <= 0) return true;
  if (count > kMaxImageBytes - image.length) return false;
  std::memcpy(image.bytes + image.length, bytes, static_cast<size_t>(count));
  image.length += count;
  return true;
}

RebuildOutcome read_source(Platform& platform, Handle handle,
                           SourceBytes& source) {
  source.size = 0;
  const int32_t size = platform.size(handle);
  if (size < 0) return file_failure(FileOperation::kSize, RebuildFile::kSource);
  if (size > kMaxImageBytes) return rebuild_fault(RebuildFault::kPastReach);
  if (platform.seek(handle, 0, SeekFrom::kStart) != 0) {
    return file_failure(FileOperation::kSeek, RebuildFile::kSource);
  }
  for (int32_t done = 0; done < size;) {
    const int32_t left = size - done;
    const uint16_t piece =
        left > kSourceRead ? kSourceRead : static_cast<uint16_t>(left);
    const int32_t got = platform.read(handle, source.bytes + done, piece);
    if (got <= 0) return file_failure(FileOperation::kRead, RebuildFile::kSource);
    done += got;
  }
  source.size = size;
  return {};
}

RebuildOutcome write_image(Platform& platform, Handle target,
                           const DictionaryImage& image) {
  for (int32_t done = 0; done < image.length;) {
    const int32_t left = image.length - done;
    const uint16_t piece =
        left > kImageWrite ? kImageWrite : static_cast<uint16_t>(left);
    if (platform.write(target, image.bytes + done, piece) != piece) {
      return file_failure(FileOperation::kWrite, RebuildFile::kTarget);
    }
    done += piece;
  }
  return {};
}

RebuildOutcome write_image_header_last(Platform& platform, Handle target,
                                       const DictionaryImage& image,
                                       int32_t header_length) {
  DictionaryImage blocks;
  blocks.bytes = image.bytes + header_length;
  blocks.length = image.length - header_length;
  DictionaryImage header;
  header.bytes = image.bytes;
  header.length = header_length;
  if (platform.seek(target, header_length, SeekFrom::kStart) != header_length) {
    return file_failure(FileOperation::kSeek, RebuildFile::kTarget);
  }
  const RebuildOutcome written = write_image(platform, target, blocks);
  if (!written.ok()) return written;
  if (platform.flush_to_disk(target) != 0) {
    return file_failure(FileOperation::kFlush, RebuildFile::kTarget);
  }
  if (platform.seek(target, 0, SeekFrom::kStart) != 0) {
    return file_failure(FileOperation::kSeek, RebuildFile::kTarget);
  }
  return write_image(platform, target, header);
}

}  // namespace dorvant
