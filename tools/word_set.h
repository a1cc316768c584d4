// The words of a dictionary held for lookups: every block decoded once
// into one buffer of letters, found through an open-addressing hash table,
// so that a lookup costs a hash and one or two memory reads instead of the
// walk through a block.
#ifndef DORVANT_TOOLS_WORD_SET_H_
#define DORVANT_TOOLS_WORD_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary_file.h"
#include "large_pages.h"

namespace dorvant::kalder {

// Where a word of the dictionary stands.
enum class Placed {
  kNowhere,
  kElsewhere,   // in a block that its key does not select
  kInItsBlock,  // in the block that its key selects, where the run looks
};

class WordSet {
 public:
  using Letters =
      std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>>;

  // Every word that decodes in a dictionary whose layout has been checked,
  // each block decoded from a whole word (a first entry that takes letters
  // from the block before cannot be decoded); a block's words after an
  // entry that cannot be decoded are left out (the check names that entry).
  static WordSet of_dictionary(const DictionaryFile& file);

  Placed find(std::string_view word) const;
  size_t size() const { return count_; }

  // A find made in two steps ahead of time, so that many words' memory
  // reads overlap: fetch_slot starts reading the slot where word's search
  // begins and gives the hash; fetch_letters, once that slot has had time
  // to arrive, starts reading the letters it points to. Neither changes
  // what find gives.
  uint64_t fetch_slot(std::string_view word) const;
  void fetch_letters(uint64_t hash) const;

 private:
  // The slot that holds word, or the free slot where it would go.
  size_t find_slot(const char* word, size_t length, uint64_t hash) const;

  // Each word as a byte (its length, and kInOwnBlock) followed by its
  // letters.
  Letters letters_;
  // Each slot: the high half of the word's hash, then its position in
  // letters_ plus one; 0 is free. The hash half spares most comparisons
  // with the letters, which lie elsewhere in memory.
  std::vector<uint64_t, LargePageAllocator<uint64_t>> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_WORD_SET_H_
