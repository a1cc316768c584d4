#include "merge/dictionary_image.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace dorvant {

namespace {

// Whether count bytes at bytes can be added: within kMaxImageBytes, and
// joined to the last part or with room for a part more.
bool fits(const DictionaryImage& image, const uint8_t* bytes, int32_t count) {
  if (count > kMaxImageBytes - image.length) return false;
  if (image.part_count < kMaxImageParts) return true;
  const ImagePart& last = image.parts[image.part_count - 1];
  return last.bytes + last.length == bytes;
}

// Adds a part of count bytes at bytes, joined to the last one where it
// follows it in memory.
bool add_part(DictionaryImage& image, const uint8_t* bytes, int32_t count) {
  if (count <= 0) return true;
  if (!fits(image, bytes, count)) return false;
  ImagePart* last =
      image.part_count > 0 ? &image.parts[image.part_count - 1] : nullptr;
  if (last != nullptr && last->bytes + last->length == bytes) {
    last->length += count;
  } else {
    image.parts[image.part_count++] = {bytes, count};
  }
  image.length += count;
  return true;
}

// Empties image, its placeholder header to stand at bytes + at.
void reset_image(DictionaryImage& image, int32_t at) {
  image.length = 0;
  image.part_count = 0;
  image.appended_shift = 0;
  image.kept_prefix = 0;
  image.header_at = at;
}

}  // namespace

void start_image(DictionaryImage& image, const BlockIndex& index,
                 int32_t at) {
  reset_image(image, at);
  const int32_t length = encode_header(index, image.bytes + at);
  image.fill = at + length;
  add_part(image, image.bytes + at, length);
}

bool append_to_image(DictionaryImage& image, const uint8_t* bytes,
                     int32_t count) {
  if (count <= 0) return true;
  uint8_t* to = image.bytes + image.fill;
  if (!fits(image, to, count)) return false;
  // The bytes may come from further on in the same memory (source_gap).
  std::memmove(to, bytes, static_cast<size_t>(count));
  image.fill += count;
  // Most appends follow the last part; they only lengthen it.
  return add_part(image, to, count);
}

bool refer_to_in_image(DictionaryImage& image, const uint8_t* bytes,
                       int32_t count) {
  return add_part(image, bytes, count);
}

void set_whole_image(DictionaryImage& image, uint8_t* bytes, int32_t length) {
  image.bytes = bytes;
  reset_image(image, 0);
  image.fill = length;
  add_part(image, bytes, length);
}

bool put_header_in_front(DictionaryImage& image, int32_t replaced,
                         const uint8_t* header, int32_t header_length) {
  if (replaced < 0 || replaced > image.length ||
      header_length - replaced > kMaxImageBytes - image.length) {
    return false;
  }
  // The parts that hold the first replaced bytes go; the one that holds
  // the rest of them keeps its tail.
  int first = 0;
  int32_t left = replaced;
  while (first < image.part_count && image.parts[first].length <= left) {
    left -= image.parts[first].length;
    ++first;
  }
  ImagePart kept[kMaxImageParts];
  int kept_count = 0;
  for (int p = first; p < image.part_count; ++p) kept[kept_count++] = image.parts[p];
  if (kept_count > 0) {
    kept[0].bytes += left;
    kept[0].length -= left;
  }
  if (kept_count + 1 > kMaxImageParts) return false;
  image.parts[0] = {header, header_length};
  for (int p = 0; p < kept_count; ++p) image.parts[p + 1] = kept[p];
  image.part_count = kept_count + 1;
  image.length += header_length - replaced;
  image.appended_shift -= header_length - replaced;
  return true;
}

void copy_image(const DictionaryImage& image, int32_t begin, int32_t end,
                uint8_t* out) {
  int32_t at = 0;
  for (int p = 0; p < image.part_count && at < end; ++p) {
    const ImagePart& part = image.parts[p];
    const int32_t from = begin > at ? begin : at;
    const int32_t to = end < at + part.length ? end : at + part.length;
    // A part already where out would have it (the appended part, when a
    // piece is gathered) is not moved.
    uint8_t* into = out + (from - begin);
    const uint8_t* bytes = part.bytes + (from - at);
    if (from < to && into != bytes) {
      std::memmove(into, bytes, static_cast<size_t>(to - from));
    }
    at += part.length;
  }
}

namespace {

RebuildOutcome source_failure(Status status) {
  return file_failure(RebuildFile::kSource, std::move(status));
}

RebuildOutcome target_failure(Status status) {
  return file_failure(RebuildFile::kTarget, std::move(status));
}

}  // namespace

int32_t source_gap(const MergeRecords& records) {
  int32_t gap = 0;
  for (int16_t r = 0; r < records.count; ++r) {
    if (records.letters[r] == 'A') {
      gap += addition_growth(
          static_cast<int32_t>(std::strlen(records.word(r))));
    } else {
      gap += kDeletionGrowth;
    }
  }
  return gap;
}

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

namespace {

// Writes the image's bytes from begin up to end at the target's position,
// in pieces of kImageWrite bytes. A piece within one part goes from where
// it is; one that spans parts is gathered where the appended bytes would
// hold it. The appended part is there already, and the parts in front of
// it and behind it lie further on in memory than they are in the image
// (the source behind its gap, the rest behind the room the records did not
// use), so that in their order each moves back only over bytes of this
// piece or of pieces already written.
RebuildOutcome write_range(File& target, const DictionaryImage& image,
                           int32_t begin, int32_t end) {
  int part = 0;
  int32_t part_start = 0;  // the image position of parts[part]
  for (int32_t done = begin; done < end;) {
    const int32_t left = end - done;
    const uint16_t piece =
        left > kImageWrite ? kImageWrite : static_cast<uint16_t>(left);
    while (part + 1 < image.part_count &&
           part_start + image.parts[part].length <= done) {
      part_start += image.parts[part].length;
      ++part;
    }
    const ImagePart& here = image.parts[part];
    const uint8_t* from;
    if (done + piece <= part_start + here.length) {
      from = here.bytes + (done - part_start);
    } else {
      uint8_t* gathered = image.bytes + done + image.appended_shift;
      copy_image(image, done, done + piece, gathered);
      from = gathered;
    }
    Status written = target.write(from, piece);
    if (!written.ok()) return target_failure(std::move(written));
    done += piece;
  }
  return {};
}

}  // namespace

RebuildOutcome write_image(File& target, const DictionaryImage& image) {
  return write_range(target, image, 0, image.length);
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
    return write_range(target, image, begin, end < 0 ? image.length : end);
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
