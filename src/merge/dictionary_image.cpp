#include "merge/dictionary_image.h"

#include <cstdint>
#include <cstring>

namespace dorvant {

void start_image(DictionaryImage& image, const BlockIndex& index) {
  image.length = encode_header(index, image.bytes);
}

bool append_to_image(DictionaryImage& image, const uint8_t* bytes,
                     int32_t count) {
  if (count <= 0) return true;
  if (count > kMaxImageBytes - image.length) return false;
  // The bytes may come from further on in the same memory (source_gap).
  std::memmove(image.bytes + image.length, bytes, static_cast<size_t>(count));
  image.length += count;
  return true;
}

namespace {

RebuildOutcome source_failure(Platform& platform, Operation operation) {
  return file_failure(RebuildFile::kSource,
                      Status::failed(platform, operation, ""));
}

RebuildOutcome target_failure(Platform& platform, Operation operation) {
  return file_failure(RebuildFile::kTarget,
                      Status::failed(platform, operation, ""));
}

}  // namespace

RebuildOutcome read_source(Platform& platform, Handle handle,
                           SourceBytes& source) {
  source.size = 0;
  const int32_t size = platform.size(handle);
  if (size < 0) return source_failure(platform, Operation::kSize);
  if (size > kMaxImageBytes) return rebuild_fault(RebuildFault::kPastReach);
  if (platform.seek(handle, 0, SeekFrom::kStart) != 0) {
    return source_failure(platform, Operation::kSeek);
  }
  for (int32_t done = 0; done < size;) {
    const int32_t left = size - done;
    const uint16_t piece =
        left > kSourceRead ? kSourceRead : static_cast<uint16_t>(left);
    const int32_t got = platform.read(handle, source.bytes + done, piece);
    if (got < 0) return source_failure(platform, Operation::kRead);
    if (got == 0) {
      return file_failure(RebuildFile::kSource,
                          Status::ended_early(platform, "", done, size));
    }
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

namespace {

// The bytes from header_length on written first and flushed, then the
// header over the zeros in front of them; write_part(begin, end) writes
// the bytes from begin up to end (-1: to the end) at the target's
// position.
template <typename WritePart>
RebuildOutcome header_last(Platform& platform, Handle target,
                           int32_t header_length, WritePart write_part) {
  if (platform.seek(target, header_length, SeekFrom::kStart) != header_length) {
    return target_failure(platform, Operation::kSeek);
  }
  const RebuildOutcome written = write_part(header_length, -1);
  if (!written.ok()) return written;
  if (platform.flush_to_disk(target) != 0) {
    return target_failure(platform, Operation::kFlush);
  }
  if (platform.seek(target, 0, SeekFrom::kStart) != 0) {
    return target_failure(platform, Operation::kSeek);
  }
  return write_part(0, header_length);
}

}  // namespace

RebuildOutcome write_image_header_last(Platform& platform, Handle target,
                                       const DictionaryImage& image,
                                       int32_t header_length) {
  return header_last(
      platform, target, header_length, [&](int32_t begin, int32_t end) {
        DictionaryImage part;
        part.bytes = image.bytes + begin;
        part.length = (end < 0 ? image.length : end) - begin;
        return write_image(platform, target, part);
      });
}

RebuildOutcome copy_header_last(Platform& platform, Handle source,
                                Handle target, int32_t header_length) {
  return header_last(
      platform, target, header_length,
      [&](int32_t begin, int32_t end) -> RebuildOutcome {
        if (platform.seek(source, begin, SeekFrom::kStart) != begin) {
          return source_failure(platform, Operation::kSeek);
        }
        const int32_t wanted = end < 0 ? INT32_MAX : end - begin;
        for (int32_t done = 0; done < wanted;) {
          const int32_t copied = platform.copy(source, target, wanted - done);
          if (copied < 0) return target_failure(platform, Operation::kCopy);
          if (copied == 0) {
            if (end < 0) return {};
            return file_failure(
                RebuildFile::kSource,
                Status::ended_early(platform, "", begin + done, end));
          }
          done += copied;
        }
        return {};
      });
}

}  // namespace dorvant
