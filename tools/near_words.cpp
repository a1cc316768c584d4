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

// Chosen on misspellings made by the rules of bench/misspellings.py and
// on a list of real ones, and checked on others of both kinds.
constexpr int kEdit = 10;
constexpr int kCheapSwap = 6;
constexpr int kDoubling = 5;
constexpr int kNeighbourKey = 8;
constexpr int kOtherVowel = 8;
constexpr int kSoundAlikeLetter = 7;
constexpr int kLeftOut = 9;
constexpr int kSilentLeftOut = 5;
constexpr int kSlippedKey = 8;
constexpr int kSilentAdded = 9;
constexpr int kFirstLetterDiffers = 3;
constexpr int kSoundsAlike = 4;

// meant's letter m given as typed's letter t.
int substitution(char m, char t) {
  if (m == t) return 0;
  if (neighbours(m, t)) return kNeighbourKey;
  if (is_vowel(m) && is_vowel(t)) return kOtherVowel;
  if (sound_alike(m, t)) return kSoundAlikeLetter;
  return kEdit;
}

// meant's letter m, after its letter before, left out.
int deletion(char m, char before) {
  if (m == before) return kDoubling;
  return often_silent(m) ? kSilentLeftOut : kLeftOut;
}

// typed's letter t, between before and after (0 where none), typed in
// excess.
int insertion(char t, char before, char after) {
  if (t == before) return kDoubling;
  if ((before != 0 && neighbours(t, before)) ||
      (after != 0 && neighbours(t, after))) {
    return kSlippedKey;
  }
  return is_vowel(t) || often_silent(t) ? kSilentAdded : kEdit;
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

std::vector<std::string> sorted_unique(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// From this many sounds on, words of a sound key one edit away are offered
// too.
constexpr size_t kKeyForNearSounds = 4;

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

NearWords::NearWords(std::vector<std::string> words)
    : words_(sorted_unique(std::move(words))), word_tree_(words_) {
  std::vector<std::pair<std::string, int32_t>> keyed;
  keyed.reserve(words_.size());
  for (size_t w = 0; w < words_.size(); ++w) {
    keyed.emplace_back(sound_key(words_[w]), static_cast<int32_t>(w));
  }
  std::sort(keyed.begin(), keyed.end());
  key_of_word_.resize(words_.size());
  for (const auto& [key, word] : keyed) {
    if (keys_.empty() || keys_.back() != key) {
      keys_.push_back(key);
      first_of_key_.push_back(static_cast<int32_t>(by_key_.size()));
    }
    by_key_.push_back(word);
    key_of_word_[word] = static_cast<int32_t>(keys_.size() - 1);
  }
  first_of_key_.push_back(static_cast<int32_t>(by_key_.size()));
  key_tree_ = std::make_unique<LetterTree>(keys_);
}

std::vector<std::string> NearWords::near(std::string_view word,
                                         size_t limit) const {
  std::vector<std::string> result;
  if (word.empty() || word.size() > kLongest || limit == 0) return result;
  const std::string typed = lower(word);
  std::vector<int32_t> found;
  word_tree_.within(typed, kPlainEdits, found);
  // Words that sound as the typed word does, or nearly (a sound more or
  // less, or another), however far apart their letters are; a short key
  // is too common for the nearly.
  const std::string typed_key = sound_key(typed);
  std::vector<int32_t> keys;
  key_tree_->within(typed_key, typed_key.size() >= kKeyForNearSounds ? 1 : 0,
                    keys);
  int32_t same_key = -1;
  for (const int32_t key : keys) {
    if (keys_[key] == typed_key) same_key = key;
    found.insert(found.end(), by_key_.begin() + first_of_key_[key],
                 by_key_.begin() + first_of_key_[key + 1]);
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
    if (key_of_word_[f] == same_key) {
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
