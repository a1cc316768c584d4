#include "letter_tree.h"

#include <algorithm>

namespace dorvant::kalder {
namespace {

// Row d of the distance table from row d-1 (and d-2 for a swap), for the
// string's letter c after before. A cell further than band from the
// diagonal costs more than band edits, so only the cells of the band are
// worked out; those outside it keep the value above the limit that they
// were given at the start. Returns the row's smallest cell.
int next_row(const int* two_up, const int* up, int* row, char c, char before,
             std::string_view typed, int d, int band) {
  const int n = static_cast<int>(typed.size());
  const int low = std::max(0, d - band);
  const int high = std::min(n, d + band);
  int least = band + 1;
  for (int i = low; i <= high; ++i) {
    if (i == 0) {
      row[0] = d;
      least = std::min(least, d);
      continue;
    }
    int best = up[i - 1] + (c == typed[i - 1] ? 0 : 1);
    best = std::min(best, up[i] + 1);
    best = std::min(best, row[i - 1] + 1);
    if (two_up != nullptr && i >= 2 && c == typed[i - 2] &&
        before == typed[i - 1]) {
      best = std::min(best, two_up[i - 2] + 1);
    }
    row[i] = best;
    least = std::min(least, best);
  }
  return least;
}

// A node made while the tree is built, its siblings linked.
struct Built {
  int32_t first_child = -1;
  int32_t next_sibling = -1;
  int32_t string = -1;
  char letter = 0;
};

}  // namespace

struct LetterTree::Walk {
  std::string_view typed;
  int edits;
  std::vector<int> rows;  // a row of typed.size() + 1 cells for each depth
  std::string path;
  std::vector<int32_t>& found;
};

LetterTree::LetterTree(const std::vector<std::string>& strings) {
  // A sorted string shares a prefix with the one before and hangs the rest
  // below that prefix's node, after the children already there.
  std::vector<Built> built(1);
  std::vector<int32_t> path{0};
  std::vector<int32_t> last_child{-1};
  std::string previous;
  for (size_t s = 0; s < strings.size(); ++s) {
    const std::string& text = strings[s];
    size_t shared = 0;
    while (shared < text.size() && shared < previous.size() &&
           text[shared] == previous[shared]) {
      ++shared;
    }
    path.resize(shared + 1);
    last_child.resize(shared + 1);
    for (size_t i = shared; i < text.size(); ++i) {
      const auto node = static_cast<int32_t>(built.size());
      built.emplace_back();
      built.back().letter = text[i];
      if (last_child.back() < 0) {
        built[path.back()].first_child = node;
      } else {
        built[last_child.back()].next_sibling = node;
      }
      last_child.back() = node;
      path.push_back(node);
      last_child.push_back(-1);
    }
    built[path.back()].string = static_cast<int32_t>(s);
    previous = text;
  }
  // Level after level, each node's children side by side.
  nodes_.reserve(built.size());
  std::vector<int32_t> built_of{0};
  nodes_.push_back({-1, 0, built[0].string, 0});
  for (size_t at = 0; at < nodes_.size(); ++at) {
    const auto first = static_cast<int32_t>(nodes_.size());
    int32_t count = 0;
    for (int32_t child = built[built_of[at]].first_child; child >= 0;
         child = built[child].next_sibling) {
      nodes_.push_back({-1, 0, built[child].string, built[child].letter});
      built_of.push_back(child);
      ++count;
    }
    nodes_[at].first_child = count > 0 ? first : -1;
    nodes_[at].children = count;
  }
}

void LetterTree::within(std::string_view typed, int edits,
                        std::vector<int32_t>& found) const {
  if (typed.size() > kLongest || edits < 0 || edits > 3) return;
  Walk walk{typed, edits, {}, {}, found};
  const size_t width = typed.size() + 1;
  walk.rows.assign((kLongest + edits + 2) * width, edits + 1);
  for (size_t i = 0; i <= std::min(typed.size(), static_cast<size_t>(edits));
       ++i) {
    walk.rows[i] = static_cast<int>(i);
  }
  if (nodes_[0].string >= 0 && typed.size() <= static_cast<size_t>(edits)) {
    found.push_back(nodes_[0].string);
  }
  this->walk(0, 0, walk);
}

void LetterTree::walk(int32_t node, int depth, Walk& walk) const {
  const size_t width = walk.typed.size() + 1;
  const int d = depth + 1;
  if (d > static_cast<int>(walk.typed.size()) + walk.edits) return;
  const Node& parent = nodes_[node];
  for (int32_t child = parent.first_child;
       child >= 0 && child < parent.first_child + parent.children; ++child) {
    const Node& next = nodes_[child];
    const int least = next_row(d >= 2 ? &walk.rows[(d - 2) * width] : nullptr,
                               &walk.rows[(d - 1) * width], &walk.rows[d * width],
                               next.letter, d >= 2 ? walk.path[d - 2] : 0,
                               walk.typed, d, walk.edits);
    if (least > walk.edits) continue;
    walk.path.resize(d);
    walk.path[d - 1] = next.letter;
    if (next.string >= 0 &&
        walk.rows[d * width + walk.typed.size()] <= walk.edits) {
      walk.found.push_back(next.string);
    }
    this->walk(child, d, walk);
  }
}

}  // namespace dorvant::kalder
