// The words a misspelling was most likely meant to be, for the pipe mode
// and `spell --suggest`.
//
// The dictionary's words are held once in a letter tree, and their sound
// keys (sound_key) in another. A search takes every word within two plain
// edits (a letter dropped, added or changed, two neighbours swapped), so
// every word one edit away and every word two edits away, and the words
// whose sound key is the typed word's or, for a key of four sounds or
// more, one edit from it.
//
// They are ranked by the weighted cost of the edits, in tenths of an edit. The common mistakes cost less than a
// plain edit: a key next to the meant one on a QWERTY keyboard, one vowel
// for another (-ence/-ance, -ible/-able), a doubled letter made single or
// a single one doubled, two neighbours swapped (ie/ei), a silent letter
// left out or added. From that cost a bonus is taken where the two words
// sound alike, else a surcharge added where the first letter differs
// (rarely mistyped); the nearer length and then byte order break ties.
#ifndef DORVANT_TOOLS_NEAR_WORDS_H_
#define DORVANT_TOOLS_NEAR_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "letter_tree.h"

namespace dorvant::kalder {

// A rough key of how a lower-case word sounds in English: silent letters
// dropped, letters that sound alike merged, vowels after the first
// letter left out, repeats collapsed ("phone" and "fone" share one).
std::string sound_key(std::string_view word);

// The weighted cost, in tenths, of the edits that turn meant into typed;
// a figure above 20 for words further apart than two edits.
int typing_cost(std::string_view meant, std::string_view typed);

class NearWords {
 public:
  static constexpr size_t kDefaultLimit = 10;
  // The walk finds every word this many plain edits away.
  static constexpr int kPlainEdits = 2;
  static constexpr size_t kLongest = LetterTree::kLongest;

  // The words in any order; repeats are dropped.
  explicit NearWords(std::vector<std::string> words);

  // The words most likely meant by word, best first, at most limit of
  // them, none equal to word itself. A word in capitals gets them in
  // capitals, a capitalised word capitalised.
  std::vector<std::string> near(std::string_view word,
                                size_t limit = kDefaultLimit) const;

  size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;  // sorted
  LetterTree word_tree_;
  // The sound keys of the words, sorted; the words of key k are
  // by_key_[first_of_key_[k], first_of_key_[k + 1]).
  std::vector<std::string> keys_;
  std::vector<int32_t> first_of_key_;
  std::vector<int32_t> by_key_;
  std::vector<int32_t> key_of_word_;
  std::unique_ptr<LetterTree> key_tree_;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_NEAR_WORDS_H_
