#include "near_words.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace dorvant::kalder {
namespace {

bool is_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// Where a letter lies on a QWERTY keyboard, in quarters of a key's width:
// each row stands a little to the right of the one above it.
bool key_place(char c, int* row, int* x) {
  static const char* const kRows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int kShift[3] = {0, 1, 3};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != '\0'; ++i) {
      if (kRows[r][i] == c) {
        *row = r;
        *x = 4 * i + kShift[r];
        return true;
      }
    }
  }
  return false;
}

struct KeyTable {
  bool next[256][256] = {};
  KeyTable() {
    for (int a = 'a'; a <= 'z'; ++a) {
      for (int b = 'a'; b <= 'z'; ++b) {
        int ra, xa, rb, xb;
        if (a == b || !key_place(static_cast<char>(a), &ra, &xa) ||
            !key_place(static_cast<char>(b), &rb, &xb)) {
          continue;
        }
        const int dx = std::abs(xa - xb);
        next[a][b] = ra == rb ? dx == 4 : std::abs(ra - rb) == 1 && dx <= 3;
      }
    }
  }
};

bool neighbours(char a, char b) {
  static const KeyTable table;
  return table.next[static_cast<uint8_t>(a)][static_cast<uint8_t>(b)];
}

bool sound_alike(char a, char b) {
  static const char* const kPairs[] = {"ck", "cs", "sz", "kq", "gj",
                                       "mn", "dt", "fv", "iy"};
  for (const char* pair : kPairs) {
    if ((a == pair[0] && b == pair[1]) || (a == pair[1] && b == pair[0])) {
      return true;
    }
  }
  return false;
}

// Letters that English often writes without sounding them.
bool often_silent(char c) {
  return c == 'h' || c == 'e' || c == 'u' || c == 'w' || c == 'k' ||
         c == 'b' || c == 'g' || c == 'n' || c == 't';
}

constexpr int kEdit = 10;
constexpr int kCheapSwap = 6;
constexpr int kDoubling = 4;
constexpr int kFirstLetterDiffers = 4;
constexpr int kSoundsAlike = 5;

// meant's letter m given as typed's letter t.
int substitution(char m, char t) {
  if (m == t) return 0;
  if (neighbours(m, t) || (is_vowel(m) && is_vowel(t))) return 6;
  if (sound_alike(m, t)) return 7;
  return kEdit;
}

// meant's letter m, after its letter before, left out.
int deletion(char m, char before) {
  if (m == before) return kDoubling;
  return often_silent(m) ? 8 : kEdit;
}

// typed's letter t, between before and after (0 where none), typed in
// excess.
int insertion(char t, char before, char after) {
  if (t == before) return kDoubling;
  if ((before != 0 && neighbours(t, before)) ||
      (after != 0 && neighbours(t, after))) {
    return 7;
  }
  return is_vowel(t) || often_silent(t) ? 8 : kEdit;
}

// The costs that depend on the letters alone, looked up in the search's
// inner loop.
struct CostTable {
  uint8_t substitution[256][256];
  uint8_t deletion[256][2];  // [letter][whether it repeats the one before]
  CostTable() {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        substitution[a][b] = static_cast<uint8_t>(
            kalder::substitution(static_cast<char>(a), static_cast<char>(b)));
      }
      deletion[a][0] = static_cast<uint8_t>(
          kalder::deletion(static_cast<char>(a), static_cast<char>(a + 1)));
      deletion[a][1] = kDoubling;
    }
  }
};

const CostTable& costs() {
  static const CostTable table;
  return table;
}

}  // namespace

// The word as typed and what typing each of its letters in excess costs.
struct TypedWord {
  explicit TypedWord(std::string_view word)
      : text(word), insertion(word.size() + 1) {
    const size_t n = word.size();
    for (size_t i = 1; i <= n; ++i) {
      insertion[i] = kalder::insertion(word[i - 1], i >= 2 ? word[i - 2] : 0,
                                       i < n ? word[i] : 0);
    }
  }
  std::string_view text;
  std::vector<int> insertion;  // [i]: for the letter text[i - 1]
};

namespace {

// Row d of the distance table from row d-1 (and d-2 for a swap) for the
// meant word's letter c after before. Returns the row's smallest cell.
int next_row(const int* two_up, const int* up, int* row, char c, char before,
             const TypedWord& typed) {
  const CostTable& table = costs();
  const size_t n = typed.text.size();
  const char* t = typed.text.data();
  const uint8_t* substitute = table.substitution[static_cast<uint8_t>(c)];
  const int drop = table.deletion[static_cast<uint8_t>(c)][c == before];
  const int* insert = typed.insertion.data();
  row[0] = up[0] + drop;
  int least = row[0];
  for (size_t i = 1; i <= n; ++i) {
    int best = up[i - 1] + substitute[static_cast<uint8_t>(t[i - 1])];
    best = std::min(best, up[i] + drop);
    best = std::min(best, row[i - 1] + insert[i]);
    if (two_up != nullptr && i >= 2 && c == t[i - 2] && before == t[i - 1] &&
        c != before) {
      best = std::min(best, two_up[i - 2] + kCheapSwap);
    }
    row[i] = best;
    least = std::min(least, best);
  }
  return least;
}

// The same for plain edits, each costing 1, for row d: what the walk
// prunes by. A cell further than `band` from the diagonal costs more than
// band edits, so only the cells of the band are worked out; those outside
// it keep the value above every budget that they were given at the start.
int next_plain_row(const int* two_up, const int* up, int* row, char c,
                   char before, std::string_view typed, int d, int band) {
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

void first_row(int* row, const TypedWord& typed) {
  row[0] = 0;
  for (size_t i = 1; i <= typed.text.size(); ++i) {
    row[i] = row[i - 1] + typed.insertion[i];
  }
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// FNV-1a: sound keys are told apart by it.
uint64_t hash_of(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  return hash;
}

// word in the capitals of model: all capitals, or a capital first letter.
std::string in_case_of(std::string word, std::string_view model) {
  size_t letters = 0;
  size_t capitals = 0;
  for (const char c : model) {
    if ((c >= 'a' && c <= 'z') || is_upper(c)) ++letters;
    if (is_upper(c)) ++capitals;
  }
  if (capitals == 0) return word;
  if (capitals == letters && letters > 1) {
    for (char& c : word) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
    }
  } else if (!model.empty() && is_upper(model[0]) && !word.empty() &&
             word[0] >= 'a' && word[0] <= 'z') {
    word[0] = static_cast<char>(word[0] & ~0x20);
  }
  return word;
}

// Replaces each rule's spelling by its sound, left to right.
std::string respelled(std::string_view word) {
  struct Rule {
    const char* spelling;
    const char* sound;
    bool at_start_only;
  };
  static const Rule kRules[] = {
      {"wr", "r", true},   {"kn", "n", true},   {"gn", "n", true},
      {"ps", "s", true},   {"wh", "w", true},   {"tch", "ch", false},
      {"sch", "sk", false}, {"ph", "f", false}, {"ck", "k", false},
      {"gh", "", false},   {"dge", "je", false}, {"tio", "sho", false},
      {"sio", "sho", false}, {"cia", "sha", false}, {"ce", "se", false},
      {"ci", "si", false}, {"cy", "sy", false}, {"c", "k", false},
      {"q", "k", false},   {"x", "ks", false},  {"z", "s", false},
      {"mb", "m", false},  {"'", "", false},
  };
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    bool replaced = false;
    for (const Rule& rule : kRules) {
      if (rule.spelling[0] != word[i]) continue;
      const std::string_view spelling(rule.spelling);
      if ((rule.at_start_only && i != 0) ||
          word.substr(i, spelling.size()) != spelling) {
        continue;
      }
      // "gh" sounds at the start of a word (ghost).
      if (spelling == "gh" && i == 0) break;
      out += rule.sound;
      i += spelling.size();
      replaced = true;
      break;
    }
    if (!replaced) out += word[i++];
  }
  return out;
}

}  // namespace

std::string sound_key(std::string_view word) {
  const std::string sounds = respelled(lower(word));
  std::string key;
  for (size_t i = 0; i < sounds.size(); ++i) {
    const char c = sounds[i];
    if (i > 0 && (is_vowel(c) || c == 'h' || c == 'w')) continue;
    if (!key.empty() && key.back() == c) continue;
    key += c;
  }
  return key;
}

int typing_cost(std::string_view meant, std::string_view typed_text) {
  const TypedWord typed(typed_text);
  const size_t n = typed_text.size();
  std::vector<int> rows((meant.size() + 1) * (n + 1));
  first_row(rows.data(), typed);
  for (size_t d = 1; d <= meant.size(); ++d) {
    next_row(d >= 2 ? &rows[(d - 2) * (n + 1)] : nullptr,
             &rows[(d - 1) * (n + 1)], &rows[d * (n + 1)], meant[d - 1],
             d >= 2 ? meant[d - 2] : 0, typed);
  }
  return rows[meant.size() * (n + 1) + n];
}

NearWords::NearWords(std::vector<std::string> words) : words_(std::move(words)) {
  std::sort(words_.begin(), words_.end());
  words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
  nodes_.emplace_back();
  // The path of the word before, as the nodes that spell it: a sorted word
  // shares a prefix with it and hangs the rest below that prefix's node,
  // after the children already there.
  std::vector<int32_t> path{0};
  std::vector<int32_t> last_child{-1};
  std::string previous;
  for (size_t w = 0; w < words_.size(); ++w) {
    const std::string& word = words_[w];
    size_t shared = 0;
    while (shared < word.size() && shared < previous.size() &&
           word[shared] == previous[shared]) {
      ++shared;
    }
    path.resize(shared + 1);
    last_child.resize(shared + 1);
    for (size_t i = shared; i < word.size(); ++i) {
      const auto node = static_cast<int32_t>(nodes_.size());
      nodes_.emplace_back();
      nodes_.back().letter = word[i];
      const int32_t parent = path.back();
      if (last_child.back() < 0) {
        nodes_[parent].first_child = node;
      } else {
        nodes_[last_child.back()].next_sibling = node;
      }
      last_child.back() = node;
      path.push_back(node);
      last_child.push_back(-1);
    }
    nodes_[path.back()].word = static_cast<int32_t>(w);
    previous = word;
  }
  // Each node's children side by side, level after level, so that the
  // walk reads them from one stretch of memory.
  std::vector<Node> laid;
  laid.reserve(nodes_.size());
  laid.push_back(nodes_[0]);
  std::vector<int32_t> old_of{0};
  for (size_t at = 0; at < laid.size(); ++at) {
    const int32_t first = static_cast<int32_t>(laid.size());
    int32_t count = 0;
    for (int32_t child = nodes_[old_of[at]].first_child; child >= 0;
         child = nodes_[child].next_sibling) {
      laid.push_back(nodes_[child]);
      old_of.push_back(child);
      ++count;
    }
    laid[at].first_child = count > 0 ? first : -1;
    laid[at].next_sibling = count;  // from here on: the number of children
  }
  nodes_ = std::move(laid);
  sound_keys_.reserve(words_.size());
  sounds_.reserve(words_.size());
  for (size_t w = 0; w < words_.size(); ++w) {
    sound_keys_.push_back(hash_of(sound_key(words_[w])));
    sounds_.emplace_back(sound_keys_.back(), static_cast<int32_t>(w));
  }
  std::sort(sounds_.begin(), sounds_.end());
}

void NearWords::walk(int32_t node, int depth, std::string_view typed,
                     std::vector<int>& rows, std::string& path,
                     std::vector<int32_t>& found) const {
  const size_t width = typed.size() + 1;
  const int d = depth + 1;
  if (d > static_cast<int>(kLongest) ||
      d > static_cast<int>(typed.size()) + kPlainEdits) {
    return;
  }
  const Node& parent = nodes_[node];
  for (int32_t child = parent.first_child;
       child >= 0 && child < parent.first_child + parent.next_sibling;
       ++child) {
    const Node& next = nodes_[child];
    const int least = next_plain_row(
        d >= 2 ? &rows[(d - 2) * width] : nullptr, &rows[(d - 1) * width],
        &rows[d * width], next.letter, d >= 2 ? path[d - 2] : 0, typed, d,
        kPlainEdits);
    if (least > kPlainEdits) continue;
    path.resize(d);
    path[d - 1] = next.letter;
    if (next.word >= 0 && rows[d * width + typed.size()] <= kPlainEdits) {
      found.push_back(next.word);
    }
    walk(child, d, typed, rows, path, found);
  }
}

std::vector<std::string> NearWords::near(std::string_view word,
                                         size_t limit) const {
  std::vector<std::string> result;
  if (word.empty() || word.size() > kLongest || limit == 0) return result;
  const std::string typed = lower(word);
  std::vector<int> rows((kLongest + 2) * (typed.size() + 1), kPlainEdits + 1);
  for (size_t i = 0; i <= std::min(typed.size(), size_t{kPlainEdits}); ++i) {
    rows[i] = static_cast<int>(i);
  }
  std::string path;
  std::vector<int32_t> found;
  walk(0, 0, typed, rows, path, found);
  // Words that sound as the typed word does, however far apart their
  // letters are.
  const uint64_t typed_sound = hash_of(sound_key(typed));
  for (auto alike = std::lower_bound(sounds_.begin(), sounds_.end(),
                                     std::pair<uint64_t, int32_t>(typed_sound, 0));
       alike != sounds_.end() && alike->first == typed_sound; ++alike) {
    found.push_back(alike->second);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());

  struct Ranked {
    int score;
    int length_gap;
    int32_t word;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(found.size());
  for (const int32_t f : found) {
    const std::string& candidate = words_[f];
    if (candidate == typed || candidate == word) continue;
    int score = typing_cost(candidate, typed);
    // A first letter that differs only in writing (phone, fone) is no
    // sign of a word that is not meant.
    if (sound_keys_[f] == typed_sound) {
      score -= kSoundsAlike;
    } else if (candidate[0] != typed[0]) {
      score += kFirstLetterDiffers;
    }
    const int gap = std::abs(static_cast<int>(candidate.size()) -
                             static_cast<int>(typed.size()));
    ranked.push_back({score, gap, f});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.length_gap != b.length_gap) return a.length_gap < b.length_gap;
    return a.word < b.word;
  });
  for (const Ranked& r : ranked) {
    std::string shown = in_case_of(words_[r.word], word);
    // Two stored words may read alike in the case of the word typed.
    if (std::find(result.begin(), result.end(), shown) != result.end()) continue;
    result.push_back(std::move(shown));
    if (result.size() == limit) break;
  }
  return result;
}

}  // namespace dorvant::kalder
