// A set of strings held as a tree of their letters, searched for every
// string within a few plain edits of a given one (a letter dropped,
// added or changed, or two neighbours swapped, each counting one).
//
// The search walks the tree with one row of the edit distance for each
// letter of the path, only the cells near the diagonal worked out, and
// leaves a branch as soon as every cell of its row is over the limit. The
// children of each node lie side by side in memory, so that the walk
// reads them from one stretch of it.
#ifndef DORVANT_TOOLS_LETTER_TREE_H_
#define DORVANT_TOOLS_LETTER_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::kalder {

class LetterTree {
 public:
  // The longest string a search looks for: beyond it nothing is near.
  static constexpr size_t kLongest = 44;

  // strings: sorted in byte order, without repeats; the tree numbers
  // them by their place there.
  explicit LetterTree(const std::vector<std::string>& strings);

  // Adds to found the number of each string within edits of typed (at
  // most 3 edits; nothing for a typed string longer than kLongest).
  void within(std::string_view typed, int edits,
              std::vector<int32_t>& found) const;

 private:
  struct Node {
    int32_t first_child = -1;
    int32_t children = 0;
    int32_t string = -1;  // the number of the string ending here
    char letter = 0;
  };
  struct Walk;
  void walk(int32_t node, int depth, Walk& walk) const;

  std::vector<Node> nodes_;  // nodes_[0] is the root
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_LETTER_TREE_H_
