#include "merge/dictionary_image.h"

#include <cstdint>
#include <cstring>
#include <utility>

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

RebuildOutcome source_failure(Status status) {
  return file_failure(RebuildFile::kSource, std::move(status));
}

RebuildOutcome target_failure(Status status) {
  return file_failure(RebuildFile::kTarget, std::move(status));
}

}  // namespace

RebuildOutcome read_source(File& file, SourceBytes& source) {
  source.size = 0;
  int32_t size = 0;
  Status step = file.size(&size);
  if (!step.ok()) return source_failure(std::move(step));
  if (size > kMaxImageBytes) return rebuild_fault(RebuildFault::kPastReach);
  step = file.seek(0, SeekFrom::kStart);
  if (!step.ok()) return source_failure(std::move(step));
  for (int32_t done = 0; done < size;) {
    const int32_t left = size - done;
    const uint16_t piece =
        left > kSourceRead ? kSourceRead : static_cast<uint16_t>(left);
    int32_t got = 0;
    step = file.read(source.bytes + done, piece, &got);
    if (!step.ok()) return source_failure(std::move(step));
    if (got == 0) return source_failure(file.ended_early(done, size));
    done += got;
  }
  source.size = size;
  return {};
}

RebuildOutcome write_image(File& target, const DictionaryImage& image) {
  for (int32_t done = 0; done < image.length;) {
    const int32_t left = image.length - done;
    const uint16_t piece =
        left > kImageWrite ? kImageWrite : static_cast<uint16_t>(left);
    Status written = target.write(image.bytes + done, piece);
    if (!written.ok()) return target_failure(std::move(written));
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
RebuildOutcome header_last(File& target, int32_t header_length,
                           WritePart write_part) {
  Status step = target.seek(header_length, SeekFrom::kStart);
  if (!step.ok()) return target_failure(std::move(step));
  const RebuildOutcome written = write_part(header_length, -1);
  if (!written.ok()) return written;
  step = target.flush();
  if (step.ok()) step = target.seek(0, SeekFrom::kStart);
  if (!step.ok()) return target_failure(std::move(step));
  return write_part(0, header_length);
}

}  // namespace

RebuildOutcome write_image_header_last(File& target,
                                       const DictionaryImage& image,
                                       int32_t header_length) {
  return header_last(target, header_length, [&](int32_t begin, int32_t end) {
    DictionaryImage part;
    part.bytes = image.bytes + begin;
    part.length = (end < 0 ? image.length : end) - begin;
    return write_image(target, part);
  });
}

RebuildOutcome copy_header_last(File& source, File& target,
                                int32_t header_length) {
  return header_last(
      target, header_length,
      [&](int32_t begin, int32_t end) -> RebuildOutcome {
        Status step = source.seek(begin, SeekFrom::kStart);
        if (!step.ok()) return source_failure(std::move(step));
        const int32_t wanted = end < 0 ? INT32_MAX : end - begin;
        for (int32_t done = 0; done < wanted;) {
          int32_t copied = 0;
          step = target.copy_from(source, wanted - done, &copied);
          if (!step.ok()) return target_failure(std::move(step));
          if (copied == 0) {
            if (end < 0) return {};
            return source_failure(source.ended_early(begin + done, end));
          }
          done += copied;
        }
        return {};
      });
}

}  // namespace dorvant
