/*
 * Moves a dictionary's block index between its stored header and memory, and checks it against the
 * size of its file. One field-order routine serves both the file and the in-memory reader; each
 * hands it a function that fetches the next run of words, so the two cannot drift apart. Encoding
 * lays the fields down in that same order. The layout check rebuilds full block positions from
 * 16-bit offsets and compares the wrap table with block keys, so it must run before that table is
 * turned into block numbers.
 */
#include "dictionary/header_io.h"

#include <cstdio>
#include <utility>

#include "dictionary/coding.h"

namespace dorvant {
namespace {

// The table's bytes are read into the table itself and decoded in place,
// each word over its own two bytes: no table-sized buffer on the stack.
// A read that fails leaves the table's words undefined.
bool read_words(File& source, uint16_t* words, int count, Status* failure) {
  // Decoding in place works only while a word in memory is as wide as a stored one; otherwise
  // writing one word would overwrite bytes not yet decoded.
  static_assert(sizeof(uint16_t) == kFixed16Bytes);
  auto* bytes = reinterpret_cast<uint8_t*>(words);
  uint16_t size = static_cast<uint16_t>(kFixed16Bytes * count);
  Status read = source.read_exactly(bytes, size);
  if (!read.ok()) {
    if (failure != nullptr) *failure = std::move(read);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    words[i] = get_fixed16(bytes + kFixed16Bytes * i);
  }
  return true;
}

// Returns the place right after the last word written, so that calls chain and the final pointer
// gives the header's size. A count of 0 writes nothing and returns the same place.
uint8_t* put_words(uint8_t* at, const uint16_t* words, int count) {
  for (int i = 0; i < count; ++i) put_fixed16(at + kFixed16Bytes * i, words[i]);
  return at + kFixed16Bytes * count;
}

// Formats up to three numbers into the problem's text, cut to fit if too long. The parameters are
// long because the formats use %ld: narrower arguments are converted here instead of reaching
// snprintf with the wrong type. Numbers that a format doesn't use are ignored.
void describe(LayoutProblem* problem, int16_t block, int32_t position,
              const char* format, long a, long b = 0, long c = 0) {
  problem->block = block;
  problem->position = position;
  std::snprintf(problem->text, sizeof problem->text, format, a, b, c);
}

}  // namespace

namespace {

// The header's fields, each table taken by read_words(words, count), which
// tells whether it got them.
template <typename ReadWords>
HeaderRead header_part(ReadWords read_words, BlockIndex& index) {
  uint16_t counts[3];
  for (uint16_t& field : counts) {
    if (!read_words(&field, 1)) return HeaderRead::kFailed;
  }
  // The counts reach the index only once all three words are in, so a failure before that leaves
  // its old counts standing. A stored count above 32767 turns negative here, 65535 into -1 for
  // instance, which is why the test below also looks for values under 0.
  index.block_count = static_cast<int16_t>(counts[0]);
  index.wrap_count = static_cast<int16_t>(counts[1]);
  index.carried_word = counts[2];
  // Must come before the tables are read: the counts decide how many words are written into
  // fixed-size arrays. The index keeps the refused counts, so a caller can still report them.
  if (index.block_count < 0 || index.block_count > kMaxBlocks ||
      index.wrap_count < 0 || index.wrap_count > kMaxWraps) {
    return HeaderRead::kCountsOutside;
  }
  // The wrap table holds signed words while the reader fills unsigned ones, so the entries pass
  // through this array and are converted afterwards.
  uint16_t wraps[kMaxWraps];
  if (!read_words(index.block_keys, index.block_count) ||
      !read_words(index.stored_offsets, index.block_count) ||
      !read_words(wraps, index.wrap_count)) {
    return HeaderRead::kFailed;
  }
  // Clears the offsets behind the last block, including the extra slot at kMaxBlocks, so that
  // nothing from an earlier header stays behind when an index is reused.
  for (int b = index.block_count; b <= kMaxBlocks; ++b) {
    index.stored_offsets[b] = 0;
  }
  for (int s = 0; s < index.wrap_count; ++s) {
    index.wrap_table[s] = static_cast<int16_t>(wraps[s]);
  }
  return HeaderRead::kWhole;
}

}  // namespace

HeaderRead read_header_part(File& source, BlockIndex& index,
                            Status* failure) {
  return header_part(
      [&](uint16_t* words, int count) {
        return read_words(source, words, count, failure);
      },
      index);
}

HeaderRead decode_header_part(const uint8_t* bytes, size_t size,
                              BlockIndex& index) {
  size_t at = 0;
  return header_part(
      [&](uint16_t* words, int count) {
        // The offset never passes size, so the subtraction cannot wrap around. A table that
        // doesn't fit whole is refused before any of its words is stored.
        if (size - at < static_cast<size_t>(kFixed16Bytes) * count) return false;
        for (int i = 0; i < count; ++i, at += kFixed16Bytes) {
          words[i] = get_fixed16(bytes + at);
        }
        return true;
      },
      index);
}

Status read_header_fields(File& source, BlockIndex& index) {
  Status failure;
  switch (read_header_part(source, index, &failure)) {
    case HeaderRead::kWhole:
      return {};
    case HeaderRead::kFailed:
      return failure;
    case HeaderRead::kCountsOutside:
      break;
  }
  // Reached only for counts outside the tables. No read failed in that case, so the status is made
  // here.
  return source.fault(operation_wording(Operation::kRead),
                      "its header counts more blocks or segments than a "
                      "dictionary holds");
}

Status read_header(File& source, BlockIndex& index) {
  Status read = read_header_fields(source, index);
  // Done only after a full read, since the conversion needs the block keys as well as the wrap
  // table. An index in this form no longer suits check_layout, which expects keys in the wrap
  // table.
  if (read.ok()) wrap_table_to_block_numbers(index);
  return read;
}

// Does not check the counts: they size the loops and the writes, so the caller must have them
// within the tables.
int32_t encode_header(const BlockIndex& index, uint8_t* bytes) {
  const uint16_t counts[3] = {static_cast<uint16_t>(index.block_count),
                              static_cast<uint16_t>(index.wrap_count),
                              index.carried_word};
  uint16_t wraps[kMaxWraps];
  for (int s = 0; s < index.wrap_count; ++s) {
    wraps[s] = static_cast<uint16_t>(index.wrap_table[s]);
  }
  uint8_t* at = put_words(bytes, counts, 3);
  at = put_words(at, index.block_keys, index.block_count);
  at = put_words(at, index.stored_offsets, index.block_count);
  at = put_words(at, wraps, index.wrap_count);
  return static_cast<int32_t>(at - bytes);
}

Status write_header(File& target, const BlockIndex& index) {
  // Checked before anything is encoded, because larger counts would overrun both the wrap array in
  // encode_header and the buffer below, and before the seek, so a refused header leaves the target
  // untouched.
  if (index.block_count < 0 || index.block_count > kMaxBlocks ||
      index.wrap_count < 0 || index.wrap_count > kMaxWraps) {
    return target.fault(operation_wording(Operation::kWrite),
                        "the header counts more blocks or segments than a "
                        "dictionary holds");
  }
  Status sought = target.seek(0, SeekFrom::kStart);
  if (!sought.ok()) return sought;
  uint8_t bytes[kMaxHeaderBytes];
  const uint16_t size = static_cast<uint16_t>(encode_header(index, bytes));
  return target.write(bytes, size);
}

void block_starts(const BlockIndex& index, int32_t* positions) {
  int32_t segment = 0;
  for (int b = 0; b < index.block_count; ++b) {
    // Equal offsets stay in the same segment, as happens after an empty block. With offsets 60000
    // then 5000, the second block lies in segment 1, at 65536 + 5000 = 70536.
    if (b > 0 && index.stored_offsets[b] < index.stored_offsets[b - 1]) {
      ++segment;
    }
    positions[b] = segment * kSegmentSize + index.stored_offsets[b];
  }
}

bool check_layout(const BlockIndex& index, int32_t file_size,
                  LayoutProblem* problem) {
  const int n = index.block_count;
  const int w = index.wrap_count;
  // The counts come first because header_size and every table access below depend on them.
  if (n < 1 || n > kMaxBlocks) {
    describe(problem, -1, 0, "block count %ld is outside 1 to %ld", n,
             kMaxBlocks);
    return false;
  }
  if (w < 1 || w > kMaxWraps) {
    describe(problem, -1, 2, "wrap count %ld is outside 1 to %ld", w,
             kMaxWraps);
    return false;
  }
  const int32_t header = header_size(index);
  if (file_size < header) {
    describe(problem, -1, 0, "file of %ld bytes is shorter than its header of %ld",
             file_size, header);
    return false;
  }
  for (int b = 1; b < n; ++b) {
    if (index.block_keys[b] <= index.block_keys[b - 1]) {
      describe(problem, static_cast<int16_t>(b), kHeaderFixedBytes + 2 * b,
               "block key %ld is not above the key before it, %ld",
               index.block_keys[b], index.block_keys[b - 1]);
      return false;
    }
  }
  int32_t starts[kMaxBlocks];
  block_starts(index, starts);
  // The wrap table follows two tables of n words each: with 3 blocks it begins at 6 + 12 = 18, and
  // its entry 1 is at 20.
  const int32_t wrap_field = kHeaderFixedBytes + 4 * n;
  if (index.wrap_table[0] != 0) {
    describe(problem, -1, wrap_field, "wrap table entry 0 is %ld, not 0",
             static_cast<uint16_t>(index.wrap_table[0]));
    return false;
  }
  int segments = 1;
  for (int b = 1; b < n; ++b) {
    if (starts[b] / kSegmentSize == starts[b - 1] / kSegmentSize) continue;
    // The count is tested first, so that no entry past the wrap table's used part is read. The
    // entry is compared as unsigned: stored signed, a key above 32767 would be negative and never
    // match.
    if (segments >= w ||
        static_cast<uint16_t>(index.wrap_table[segments]) !=
            index.block_keys[b]) {
      describe(problem, static_cast<int16_t>(b), wrap_field + 2 * segments,
               "wrap table does not name block %ld, the first of segment %ld",
               b, segments);
      return false;
    }
    ++segments;
  }
  // Too small a wrap count has already failed in the loop, so this catches entries left over, such
  // as a count of 3 when the blocks reach only 2 segments.
  if (segments != w) {
    describe(problem, -1, 2, "wrap count %ld, but the blocks reach %ld segments",
             w, segments);
    return false;
  }
  // Positions never decrease: a smaller offset starts a new segment.
  for (int b = 0; b < n; ++b) {
    const int32_t end = b + 1 < n ? starts[b + 1] : file_size;
    if (starts[b] < header) {
      describe(problem, static_cast<int16_t>(b), starts[b],
               "block %ld begins inside the header", b);
      return false;
    }
    // A block may begin exactly at the file's end, where it is empty. An end past the file needs
    // no test of its own, since it is the next block's start and fails there.
    if (starts[b] > file_size) {
      describe(problem, static_cast<int16_t>(b), starts[b],
               "block %ld begins past the end of the file", b);
      return false;
    }
    if (end - starts[b] > kBufferSize) {
      describe(problem, static_cast<int16_t>(b), starts[b],
               "block %ld is %ld bytes long, more than %ld", b,
               end - starts[b], kBufferSize);
      return false;
    }
  }
  return true;
}

bool check_dictionary_header(File& source, LayoutProblem* problem) {
  BlockIndex index;
  return check_dictionary_header(source, problem, index);
}

bool check_dictionary_header(File& source, LayoutProblem* problem,
                             BlockIndex& index) {
  int32_t start = 0;
  int32_t file_size = 0;
  // Both asked even when the first fails, as the file's operations have
  // always gone; the first failure is the one told.
  Status at = source.seek(0, SeekFrom::kCurrent, &start);
  Status sized = source.size(&file_size);
  if (!at.ok() || !sized.ok()) {
    problem->failure = !at.ok() ? std::move(at) : std::move(sized);
    describe(problem, -1, 0, "the file cannot be read", 0);
    return false;
  }
  if (file_size < kHeaderFixedBytes) {
    describe(problem, -1, 0, "file of %ld bytes is too short for a header",
             file_size);
    return false;
  }
  // The counts say how much of the tables the read filled; only that much
  // is looked at.
  index.block_count = 0;
  index.wrap_count = 0;
  index.carried_word = 0;
  // A read that comes up short in a file too short for its header tells
  // what the check below finds.
  HeaderRead read = read_header_part(source, index, &problem->failure);
  // Sought back before the read's result is looked at, so the source's position is restored after
  // a failed read too. If this seek fails, its status replaces the read's.
  Status back = source.seek(start, SeekFrom::kStart);
  if (!back.ok()) {
    problem->failure = std::move(back);
    describe(problem, -1, 0, "the file cannot be read", 0);
    return false;
  }
  // A read that stops inside a file long enough for the header failed.
  if (read == HeaderRead::kFailed && file_size >= header_size(index)) {
    describe(problem, -1, 0, "the file cannot be read", 0);
    return false;
  }
  return check_layout(index, file_size, problem);
}

}  // namespace dorvant
