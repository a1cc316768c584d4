// Figures of a dictionary: blocks, words, file size, segments, the sizes
// of the blocks and the room left before the largest reaches 15000 bytes.
#ifndef DORVANT_TOOLS_DICTIONARY_STATS_H_
#define DORVANT_TOOLS_DICTIONARY_STATS_H_

#include <cstdint>
#include <string>

#include "dictionary_file.h"

namespace dorvant::kalder {

struct DictionaryStats {
  int blocks = 0;
  long words = 0;
  long file_bytes = 0;
  int segments = 0;
  int32_t smallest_block = 0;
  int32_t largest_block = 0;
  long mean_block = 0;  // rounded to the nearest byte
};

// Fills stats from a file whose layout has been checked. Returns false,
// with the file position of the entry in malformed, when an entry cannot
// be decoded.
bool gather_stats(const DictionaryFile& file, DictionaryStats& stats,
                  int32_t* malformed);

std::string format_stats(const DictionaryStats& stats);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_DICTIONARY_STATS_H_
