// The words a misspelling was most likely meant to be, for the pipe mode
// and `spell --suggest`.
//
// The dictionary's words are decoded once into a letter tree; a search
// walks it with one row of a weighted edit distance for each letter of
// the path (adjacent transpositions count as one edit), and leaves a
// branch as soon as every cell of its row is over the budget of two
// plain edits. So every word one edit away is found, and every word two
// edits away too.
//
// Costs are in tenths of an edit. The common mistakes cost less than a
// plain edit: a key next to the meant one on a QWERTY keyboard, one vowel
// for another (-ence/-ance, -ible/-able), a doubled letter made single or
// a single one doubled, two neighbours swapped (ie/ei), a silent letter
// left out or added. The candidates (those of the walk, and the words
// that sound as the typed one does, however far their letters are) are
// ranked by that cost, less a bonus where the two words sound alike
// (sound_key), else plus a surcharge where the first letter differs
// (rarely mistyped); the nearer length and then byte order break ties.
#ifndef DORVANT_TOOLS_NEAR_WORDS_H_
#define DORVANT_TOOLS_NEAR_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvant::kalder {

struct TypedWord;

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
  // Beyond two edits past the longest word nothing can be near.
  static constexpr size_t kLongest = 44;

  // The words in any order; repeats are dropped.
  explicit NearWords(std::vector<std::string> words);

  // The words most likely meant by word, best first, at most limit of
  // them, none equal to word itself. A word in capitals gets them in
  // capitals, a capitalised word capitalised.
  std::vector<std::string> near(std::string_view word,
                                size_t limit = kDefaultLimit) const;

  size_t size() const { return words_.size(); }

 private:
  // Built as a tree of linked siblings, then laid out with the children
  // of a node side by side, next_sibling counting them.
  struct Node {
    int32_t first_child = -1;
    int32_t next_sibling = -1;
    int32_t word = -1;  // index in words_ of the word ending here
    char letter = 0;
  };
  // Adds to found every word below node within kPlainEdits of typed.
  void walk(int32_t node, int depth, std::string_view typed,
            std::vector<int>& rows, std::string& path,
            std::vector<int32_t>& found) const;

  std::vector<std::string> words_;  // sorted
  std::vector<Node> nodes_;         // nodes_[0] is the root
  std::vector<uint64_t> sound_keys_;  // a hash of each word's sound_key
  // (hash, word) of every word in order: the words that sound alike.
  std::vector<std::pair<uint64_t, int32_t>> sounds_;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_NEAR_WORDS_H_
