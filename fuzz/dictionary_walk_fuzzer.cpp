// Arbitrary bytes as KALDER.DIC: the run's header check, and for a header
// that it accepts, every block located as the merge locates it and
// decoded entry by entry, each block held in a buffer of exactly its own
// length so that a read past its end is caught. The kalder check runs on
// the same bytes and must not accept what the header check refuses.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "fuzz_check.h"
#include "platform/file.h"
#include "support/fault_sweep_oracle.h"
#include "support/memory_platform.h"

using namespace dorvant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image(reinterpret_cast<const char*>(data), size);
  testing::MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = image;
  File source;
  FUZZ_CHECK(platform.open_read("KALDER.DIC", ReadMode::kBinary, &source).ok(),
             "KALDER.DIC does not open");
  LayoutProblem problem;
  const bool sound = check_dictionary_header(source, &problem);
  const bool checked = testing::dictionary_problems(image).empty();
  FUZZ_CHECK(sound || !checked, "kalder check accepts: %s", problem.text);
  if (!sound) return 0;

  // The check leaves the source at its first byte, as the run reads it.
  int32_t at = -1;
  FUZZ_CHECK(source.seek(0, SeekFrom::kCurrent, &at).ok() && at == 0,
             "moved");
  BlockIndex index;
  FUZZ_CHECK(read_header(source, index).ok(), "header not read");
  FUZZ_CHECK(source.seek(0, SeekFrom::kCurrent, &at).ok() &&
                 at == header_size(index),
             "source not past the header");
  int32_t starts[kMaxBlocks];
  block_starts(index, starts);

  WordBuffers words;
  for (int16_t b = 0; b < index.block_count; ++b) {
    FUZZ_CHECK(block_position(index, b) == starts[b], "block %d at %d, not %d",
               b, block_position(index, b), starts[b]);
    const int32_t end = b + 1 < index.block_count ? starts[b + 1]
                                                  : static_cast<int32_t>(size);
    const int32_t length = end - starts[b];
    FUZZ_CHECK(length >= 0 && length <= kBufferSize && end <= static_cast<int32_t>(size),
               "block %d: %d bytes", b, length);
    std::vector<uint8_t> block(data + starts[b], data + end);
    uint16_t position = 0;
    while (position < length) {
      const int32_t entry = decode_entry(words, block.data(),
                                         static_cast<uint16_t>(length), position);
      if (entry == kMalformedEntry) break;
      FUZZ_CHECK(entry > 0 && position + entry <= length,
                 "block %d: entry of %d at %d", b, entry, position);
      FUZZ_CHECK(std::strlen(words.current_word) <= kMaxWordLength, "word too long");
      position = static_cast<uint16_t>(position + entry);
    }
  }
  return 0;
}
