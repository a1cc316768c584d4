// The check of a whole dictionary file: the header against the file, then
// every block entry by entry: each entry decodable, each block's first
// entry a whole word, words strictly ascending within and across blocks,
// every word's key inside its block's key range, only lower-case letters
// and apostrophes from the fourth place on.
#ifndef DORVANT_TOOLS_DICTIONARY_CHECKER_H_
#define DORVANT_TOOLS_DICTIONARY_CHECKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary_file.h"

namespace dorvant::kalder {

struct Problem {
  int block = -1;         // -1 for the header
  int32_t position = 0;   // file position of the field or entry
  std::string text;
};

// Every problem of file, in file order. Empty for a sound dictionary.
std::vector<Problem> check_dictionary(const DictionaryFile& file);

// "block 3, byte 1234: ..." or "header, byte 2: ...".
std::string describe(const Problem& problem);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_DICTIONARY_CHECKER_H_
