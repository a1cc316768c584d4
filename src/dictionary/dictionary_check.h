// The check of a whole dictionary file: the header against the file, then
// every block entry by entry: each entry decodable and spelling at least
// one letter, each block's first entry a whole word, neighbours in a block
// sharing at most 38 letters, words strictly ascending within blocks and,
// where their first three letters make their key, across blocks, each such
// word's key inside its block's key range, no word in two blocks, the
// first block key not above that of "a" (a check of its own). Words that
// hold other bytes than lower-case letters and apostrophes from the fourth
// place on are allowed by the format and only counted.
#ifndef DORVANT_DICTIONARY_DICTIONARY_CHECK_H_
#define DORVANT_DICTIONARY_DICTIONARY_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/dictionary_bytes.h"

namespace dorvant {

struct Problem {
  int block = -1;         // -1 for the header
  int32_t position = 0;   // file position of the field or entry
  std::string text;
};

// What a check counts that is no problem.
struct CheckNotes {
  long foreign_words = 0;  // words outside the stored form
  Problem first_foreign;   // the first of them: its block, position, word
};

// Every problem of file, in file order. Empty for a sound dictionary.
// notes, when given, receives what was counted.
std::vector<Problem> check_dictionary(const DictionaryFile& file,
                                      CheckNotes* notes = nullptr);

// What the check of a user's dictionary reports (kalder check, and a
// restore of a backup): the first key's problem (check_first_key), then
// check_dictionary's.
std::vector<Problem> check_for_user(const DictionaryFile& file,
                                    CheckNotes* notes = nullptr);

// Whether every word of letters has a block: the first block key not above
// that of "a". The merge handles a dictionary whose first key is higher,
// and tests make such dictionaries; a user's dictionary should not be one.
// Returns false with problem filled when the key is higher.
bool check_first_key(const DictionaryFile& file, Problem* problem);

// "block 3, byte 1234: ..." or "header, byte 2: ...".
std::string describe(const Problem& problem);

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_DICTIONARY_CHECK_H_
