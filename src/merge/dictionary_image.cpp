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

RebuildOutcome read_into_image(Platform& platform, Handle source,
                               DictionaryImage& image, int32_t count) {
  if (count > kMaxImageBytes - image.length) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  const int32_t asked = count;
  while (count > 0) {
    const uint16_t piece =
        count > 65535 ? uint16_t{65535} : static_cast<uint16_t>(count);
    const int32_t got =
        platform.read(source, image.bytes + image.length, piece);
    if (got < 0) {
      return file_failure(RebuildFile::kSource,
                          Status::failed(platform, Operation::kRead, ""));
    }
    if (got == 0) {
      return file_failure(
          RebuildFile::kSource,
          Status::ended_early(platform, "", asked - count, asked));
    }
    image.length += got;
    count -= got;
  }
  return {};
}

RebuildOutcome write_image(Platform& platform, Handle target,
                           const DictionaryImage& image) {
  for (int32_t done = 0; done < image.length;) {
    const int32_t left = image.length - done;
    const uint16_t piece =
        left > kImageWrite ? kImageWrite : static_cast<uint16_t>(left);
    const int32_t put = platform.write(target, image.bytes + done, piece);
    if (put != piece) {
      return file_failure(
          RebuildFile::kTarget,
          put < 0 ? Status::failed(platform, Operation::kWrite, "")
                  : Status::stored_part(platform, "", put, piece));
    }
    done += piece;
  }
  return {};
}

}  // namespace dorvant
