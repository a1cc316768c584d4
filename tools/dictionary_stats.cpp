/*
 * Takes block sizes from the block index, counts words by decoding one block after another, and
 * lays the figures out as text, one to a line.
 */
#include "dictionary_stats.h"

#include <cstdio>

namespace dorvant::kalder {

bool gather_stats(const DictionaryFile& file, DictionaryStats& stats,
                  int32_t* malformed) {
  stats = DictionaryStats{};
  stats.blocks = file.index.block_count;
  stats.segments = file.index.wrap_count;
  stats.file_bytes = static_cast<long>(file.bytes.size());
  long total = 0;
  WordBuffers words;
  for (int b = 0; b < file.index.block_count; ++b) {
    const int32_t length = block_end(file, b) - block_begin(file, b);
    // The first block seeds both extremes; a smallest size left at its initial 0 would stay below
    // any real length.
    if (b == 0 || length < stats.smallest_block) stats.smallest_block = length;
    if (b == 0 || length > stats.largest_block) stats.largest_block = length;
    total += length;
    *malformed = walk_block(file, b, words, [&](const char*, int32_t) {
      ++stats.words;
      return true;
    });
    // Stops at the first bad entry: the words counted so far stay in stats, and the mean stays 0.
    if (*malformed >= 0) return false;
  }
  if (stats.blocks > 0) {
    // Adding half the divisor rounds to nearest: two blocks of 10 and 13 bytes give (23 + 1) / 2 =
    // 12.
    stats.mean_block = (total + stats.blocks / 2) / stats.blocks;
  }
  return true;
}

std::string format_stats(const DictionaryStats& stats) {
  char text[512];
  std::snprintf(text, sizeof text,
                "blocks %d\n"
                "words %ld\n"
                "file bytes %ld\n"
                "segments %d\n"
                "smallest block %ld\n"
                "mean block %ld\n"
                "largest block %ld\n"
                "room in largest block %ld\n",
                stats.blocks, stats.words, stats.file_bytes, stats.segments,
                static_cast<long>(stats.smallest_block), stats.mean_block,
                static_cast<long>(stats.largest_block),
                static_cast<long>(kBufferSize - stats.largest_block));
  return text;
}

}  // namespace dorvant::kalder
