// The words of a dictionary held for lookups: every block decoded once
// into one buffer of letters, found through an open-addressing hash table,
// so that a lookup costs a hash and one or two comparisons instead of the
// walk through a block.
#ifndef DORVANT_TOOLS_WORD_SET_H_
#define DORVANT_TOOLS_WORD_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary_file.h"

namespace dorvant::kalder {

class WordSet {
 public:
  // Every word that decodes in a dictionary whose layout has been checked,
  // wherever it stands; a block's words after an entry that cannot be
  // decoded are left out (the check names that entry).
  static WordSet of_dictionary(const DictionaryFile& file);

  bool contains(std::string_view word) const;
  size_t size() const { return count_; }

 private:
  // The slot that holds word, or the free slot where it would go.
  size_t find_slot(const char* word, size_t length, uint64_t hash) const;

  // Each word as a length byte followed by its letters.
  std::string letters_;
  // Each slot: the high half of the word's hash, then its position in
  // letters_ plus one; 0 is free. The hash half spares most comparisons
  // with the letters, which lie elsewhere in memory.
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_WORD_SET_H_
