// Decoding and encoding of block entries.
#include "dictionary/entry_coding.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "dictionary/limits.h"

namespace dorvant {

namespace {

// The result for a malformed entry; the decoding's fast path does not pay
// for the telling.
int32_t malformed(EntryFaultAt* fault, EntryFault kind, uint16_t position) {
  if (fault != nullptr) *fault = {kind, position};
  return kMalformedEntry;
}

int bounded_length(const char* word, int limit) {
  int n = 0;
  while (n < limit && word[n] != '\0') ++n;
  return n;
}

}  // namespace

constexpr const char* const kFragmentTable[kFragmentCount] = {
    "abilities", "ability", "phobia", "ities", "body", "naut", "olog", "able",
    "ally",      "ance",    "edge",   "ance",  "ancy", "ence", "ency", "hood",
    "less",      "like",    "logy",   "ment",  "ness", "ophy", "ship", "tion",
    "ace",       "act",     "age",    "ane",   "ant",  "ate",  "ent",  "ess",
    "ful",       "ian",     "ies",    "ine",   "ing",  "ion",  "ise",  "ish",
    "ism",       "ite",     "ity",    "ium",   "ive",  "ize",  "man",  "oid",
    "ome",       "ous",     "tic",    "tum",   "ure",  "way",  "al",   "am",
    "an",        "ar",      "ch",     "ck",    "de",   "ea",   "ed",   "ee",
    "en",        "er",      "es",     "ey",    "gh",   "ic",   "ie",   "in",
    "is",        "it",      "le",     "ll",    "ly",   "nd",   "ne",   "nn",
    "nt",        "on",      "oo",     "or",    "ph",   "re",   "ry",   "se",
    "sh",        "ss",      "te",     "th",    "tt",   "ty",   "um",   "un",
    "us",
};

namespace {

// Length of each group, worked out at compile time so the coder need not
// measure.
struct FragmentLengths {
  uint8_t length[kFragmentCount] = {};
};

constexpr FragmentLengths kFragmentLengths = [] {
  FragmentLengths lengths;
  for (int i = 0; i < kFragmentCount; ++i) {
    lengths.length[i] = static_cast<uint8_t>(
        std::char_traits<char>::length(kFragmentTable[i]));
  }
  return lengths;
}();

}  // namespace

// Each group padded to 16 bytes, so that a group is copied with one fixed
// move whatever its length.
struct PaddedFragments {
  char text[kFragmentCount][16] = {};
};

constexpr PaddedFragments kPaddedFragments = [] {
  PaddedFragments padded;
  for (int i = 0; i < kFragmentCount; ++i) {
    for (int j = 0; kFragmentTable[i][j] != '\0'; ++j) {
      padded.text[i][j] = kFragmentTable[i][j];
    }
  }
  return padded;
}();

int32_t next_entry(WordBuffers& words, int& current_length,
                   const uint8_t* block, uint16_t block_length,
                   uint16_t position, EntryFaultAt* fault) {
  if (position >= block_length) {
    return malformed(fault, EntryFault::kPastBlock, position);
  }
  char* current = words.current_word;
  std::memcpy(words.previous_word, current, kPreviousWordSize - 1);
  words.previous_word[current_length] = '\0';
  // The shared letters stay where they are; the rest is written after them.
  // No word passes 40 letters, so a 16-byte move of a group stays inside
  // the 81 bytes of current_word.
  uint16_t p = position;
  int length = 0;
  if (block[p] < kLowestLiteral) {
    length = block[p];
    if (length > current_length) {
      return malformed(fault, EntryFault::kPrefixTooLong, p);
    }
    ++p;
  }
  while (p < block_length) {
    const uint8_t byte = block[p];
    if (byte < kLowestLiteral) break;
    if (byte < kLowestFragment) {
      if (length >= kMaxWordLength) {
        return malformed(fault, EntryFault::kWordTooLong, p);
      }
      current[length++] = static_cast<char>(byte);
    } else if (byte < kEndMarker) {
      const int group = byte - kLowestFragment;
      const int group_length = kFragmentLengths.length[group];
      if (length + group_length > kMaxWordLength) {
        return malformed(fault, EntryFault::kWordTooLong, p);
      }
      std::memcpy(current + length, kPaddedFragments.text[group], 16);
      length += group_length;
    } else if (byte > kEndMarker) {
      return malformed(fault, EntryFault::kNoFragmentCode, p);
    }
    ++p;
  }
  current[length] = '\0';
  current_length = length;
  return static_cast<int32_t>(p - position);
}

namespace {

// Letters that each coded byte adds to a word. A code past the table adds
// more than any word may hold, so that a walk that only counts letters
// refuses it too; the end marker adds none.
struct LettersOfCodes {
  uint8_t letters[256] = {};
};

constexpr LettersOfCodes kLettersOfCodes = [] {
  LettersOfCodes table;
  for (int byte = kLowestLiteral; byte < 256; ++byte) {
    table.letters[byte] =
        byte < kLowestFragment ? 1
        : byte < kEndMarker    ? kFragmentLengths.length[byte - kLowestFragment]
        : byte == kEndMarker   ? 0
                               : kMaxWordLength + 1;
  }
  return table;
}();

}  // namespace

namespace {

// What each byte does to the count of letters of a walk that does not
// write them: a prefix count (a byte below 39) begins an entry with that
// many letters, a code adds its own (kLettersOfCodes). keeps is all ones
// for a code, which keeps the letters before it, and none for a count;
// count is the byte itself for a count, which the word before must hold,
// and 0 for a code; room is 40 less count.
struct LetterSteps {
  uint32_t keeps[256] = {};
  uint32_t count[256] = {};
  uint64_t room[256] = {};
  uint8_t step[256] = {};
};

constexpr LetterSteps kLetterSteps = [] {
  LetterSteps table;
  for (int byte = 0; byte < 256; ++byte) {
    const bool count = byte < kLowestLiteral;
    table.keeps[byte] = count ? 0 : ~uint32_t{0};
    table.step[byte] =
        count ? static_cast<uint8_t>(byte) : kLettersOfCodes.letters[byte];
    table.count[byte] = count ? static_cast<uint32_t>(byte) : 0;
    table.room[byte] = static_cast<uint64_t>(kMaxWordLength - table.count[byte]);
  }
  return table;
}();

// One byte of the walk. The word so far must hold from count to 40
// letters: letters - count, taken as unsigned, at most room; more, or a
// count above the letters (the difference wraps), sets the top bit of
// refused. A code is checked the same way, against 0 to 40 letters, since
// a word that passes 40 within an entry stays past it.
inline void step_letters(unsigned byte, uint32_t& letters, uint64_t& refused) {
  refused |= kLetterSteps.room[byte] - (letters - kLetterSteps.count[byte]);
  letters = (letters & kLetterSteps.keeps[byte]) + kLetterSteps.step[byte];
}

// Whether one of the eight bytes of x is below limit (at most 128): the
// top bit of a byte's lane is set by the subtraction only below it, and a
// borrow reaches the lanes above only from a lane that is below it.
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kTops = 0x8080808080808080u;

inline bool has_byte_below(uint64_t x, unsigned limit) {
  return ((x - kOnes * limit) & ~x & kTops) != 0;
}

// The top bit of each byte of x that is zero, and no other bit: no carry
// crosses from one byte to the next.
inline uint64_t zero_bytes(uint64_t x) {
  constexpr uint64_t kLows = ~kTops;
  return ~(((x & kLows) + kLows) | x | kLows);
}

}  // namespace

namespace {

}  // namespace

// An entry whose first code is one of the 0xFF bytes is never taken as
// below a letter without its word decoded.
constexpr CodeLetters kFirstLetterOfCode = [] {
  CodeLetters table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.letter[byte] =
        byte < kLowestLiteral  ? 0xFF
        : byte < kLowestFragment ? static_cast<uint8_t>(byte)
        : byte < kEndMarker
            ? static_cast<uint8_t>(kFragmentTable[byte - kLowestFragment][0])
            : 0xFF;
  }
  return table;
}();

namespace {

// Whether the entry at p (its count, of kept or less) ends the stepping.
inline bool stops_stepping(const uint8_t* p, const uint8_t* end,
                           unsigned kept, unsigned below) {
  return *p < kept || end - p < 2 || kFirstLetterOfCode.letter[p[1]] >= below;
}

}  // namespace

int32_t skip_entries(const uint8_t* block, uint16_t block_length,
                     uint16_t position, int kept, int& length,
                     uint16_t& last, uint8_t below) {
  const uint8_t* const end = block + block_length;
  const unsigned kept_count = static_cast<unsigned>(kept);
  // No prefix count passes 38, and an entry without one is never stepped
  // over.
  if (kept >= kMaxPrefixCount || position >= block_length ||
      block[position] > kMaxPrefixCount ||
      (block[position] <= kept_count &&
       stops_stepping(block + position, end, kept_count, below))) {
    return position;
  }
  // One pass over the bytes; the walk stops at a prefix count below kept,
  // or of kept unless its first letter is below below (every code is above
  // kept). Where an entry ends is in the data, so nothing inside the pass
  // branches on it: the count of letters is reset by a mask, and what the
  // decoder refuses is gathered in the top bit of refused: a count above
  // the word before (letters - count wraps), and a word past 40 letters, or
  // a code past the table, which counts more letters than any word holds
  // (40 - letters wraps). Letters only grow along an entry, so checking the
  // count before every byte and after the last checks every word's length.
  // Eight bytes at a time while none of them stops the walk: a single test
  // finds that none is a count of kept or less.
  const uint8_t* p = block + position;
  uint32_t letters = *p;
  // The first count against the word before.
  uint64_t refused = static_cast<uint64_t>(length) -
                     static_cast<uint64_t>(letters);
  for (++p; end - p >= 8; p += 8) {
    uint64_t eight;
    std::memcpy(&eight, p, sizeof eight);
    if (has_byte_below(eight, kept_count + 1)) {
      // Counts of kept among them are looked at one by one; a count below
      // kept always stops.
      if (has_byte_below(eight, kept_count)) break;
      bool stop = false;
      for (uint64_t at = zero_bytes(eight ^ (kOnes * kept_count)); at != 0;
           at &= at - 1) {
        const int lane = std::countr_zero(at) / 8;
        if (stops_stepping(p + lane, end, kept_count, below)) {
          stop = true;
          break;
        }
      }
      if (stop) break;
    }
    step_letters(p[0], letters, refused);
    step_letters(p[1], letters, refused);
    step_letters(p[2], letters, refused);
    step_letters(p[3], letters, refused);
    step_letters(p[4], letters, refused);
    step_letters(p[5], letters, refused);
    step_letters(p[6], letters, refused);
    step_letters(p[7], letters, refused);
  }
  for (; p < end; ++p) {
    const unsigned byte = *p;
    if (byte <= kept_count && stops_stepping(p, end, kept_count, below)) {
      break;
    }
    step_letters(byte, letters, refused);
  }
  // The last word's length.
  refused |= kLetterSteps.room[0] - letters;
  if ((refused >> 63) != 0) return kMalformedEntry;
  // The last entry stepped over begins at the last prefix count before
  // the stop.
  const uint8_t* start = p - 1;
  while (*start >= kLowestLiteral) --start;
  // The results are stored once at the end: a store through last or
  // length could otherwise be taken to change the block's bytes.
  last = static_cast<uint16_t>(start - block);
  length = static_cast<int>(letters);
  return static_cast<int32_t>(p - block);
}

uint16_t fewest_kept_entry(const uint8_t* block, uint16_t from, uint16_t to,
                           int least_kept) {
  // Backwards from to: a byte below every count met so far is a count, as
  // every code is above the largest count, and the first of the fewest met
  // begins the last entry that keeps them. Eight bytes at a time while none
  // of them is below the fewest so far.
  const uint8_t* const begin = block + from;
  const uint8_t* p = block + to;
  const unsigned least = static_cast<unsigned>(least_kept);
  unsigned fewest = kLowestLiteral;
  uint16_t found = from;
  const auto take = [&](const uint8_t* at) {
    if (*at >= fewest) return false;
    fewest = *at;
    found = static_cast<uint16_t>(at - block);
    return fewest <= least;
  };
  while (p - begin >= 8) {
    uint64_t eight;
    std::memcpy(&eight, p - 8, sizeof eight);
    if (!has_byte_below(eight, fewest)) {
      p -= 8;
      continue;
    }
    for (const uint8_t* const stop = p - 8; p > stop;) {
      if (take(--p)) return found;
    }
  }
  while (p > begin) {
    if (take(--p)) return found;
  }
  return found;
}

int32_t decode_entry(WordBuffers& words, const uint8_t* block,
                     uint16_t block_length, uint16_t position,
                     EntryFaultAt* fault) {
  char saved_current[kCurrentWordSize];
  char saved_previous[kPreviousWordSize];
  std::memcpy(saved_current, words.current_word, kCurrentWordSize);
  std::memcpy(saved_previous, words.previous_word, kPreviousWordSize);
  // No word has more than 40 letters: current_word is read no further.
  int length = bounded_length(words.current_word, kMaxWordLength);
  const int32_t result =
      next_entry(words, length, block, block_length, position, fault);
  if (result == kMalformedEntry) {
    std::memcpy(words.current_word, saved_current, kCurrentWordSize);
    std::memcpy(words.previous_word, saved_previous, kPreviousWordSize);
  }
  return result;
}

namespace {

// The groups that begin with each pair of letters, in the order the coder
// tries them, so that a place of the word is matched against the few
// groups that can fit there (every group has two letters or more). A group
// spelled as an earlier one is left out: the earlier one always fits first.
constexpr int kLetterPairs = 26 * 26;

struct GroupsByPair {
  uint8_t first[kLetterPairs + 1] = {};  // pair p: groups[first[p]] on
  uint8_t groups[kFragmentCount] = {};
};

constexpr bool spelled_before(int group) {
  const std::string_view text = kFragmentTable[group];
  for (int earlier = 0; earlier < group; ++earlier) {
    if (text == kFragmentTable[earlier]) return true;
  }
  return false;
}

constexpr bool every_group_begins_with_two_letters() {
  for (const char* text : kFragmentTable) {
    if (text[0] < 'a' || text[0] > 'z' || text[1] < 'a' || text[1] > 'z') {
      return false;
    }
  }
  return true;
}
static_assert(every_group_begins_with_two_letters(),
              "the coder finds a group by its first two letters");

constexpr GroupsByPair kGroupsByPair = [] {
  GroupsByPair table;
  int filled = 0;
  for (int pair = 0; pair < kLetterPairs; ++pair) {
    table.first[pair] = static_cast<uint8_t>(filled);
    for (int group = 0; group < kFragmentCount; ++group) {
      const char* text = kFragmentTable[group];
      if ((text[0] - 'a') * 26 + (text[1] - 'a') == pair &&
          !spelled_before(group)) {
        table.groups[filled++] = static_cast<uint8_t>(group);
      }
    }
  }
  table.first[kLetterPairs] = static_cast<uint8_t>(filled);
  return table;
}();

}  // namespace

uint16_t encode_entry(const char* before, const char* word, uint8_t* encoded) {
  return encode_entry(before, word,
                      static_cast<int>(strnlen(word, kMaxWordLength)), 0,
                      encoded);
}

uint16_t encode_entry(const char* before, const char* word, int word_length,
                      int shared_at_least, uint8_t* encoded) {
  const auto* letters = reinterpret_cast<const unsigned char*>(word);
  // The word's first word_length letters are none of them NUL, so the
  // word before ends where it stops matching.
  int shared = shared_at_least;
  while (shared < word_length && before[shared] == word[shared]) ++shared;
  // A count above 38 would read back as a literal. Sharing fewer letters
  // than possible still decodes to the same word.
  if (shared > kMaxPrefixCount) shared = kMaxPrefixCount;

  uint8_t* out = encoded;
  *out++ = static_cast<uint8_t>(shared);
  int i = shared;
  // Every group has two letters or more, so the last letter is one alone.
  while (i + 1 < word_length) {
    // The groups that begin with the letters at i and i + 1, in the order
    // the coder tries them; the first that fits is taken.
    const unsigned first = letters[i] - unsigned{'a'};
    const unsigned second = letters[i + 1] - unsigned{'a'};
    int taken = -1;
    if (first < 26 && second < 26) {
      const unsigned pair = first * 26 + second;
      const int end = kGroupsByPair.first[pair + 1];
      for (int k = kGroupsByPair.first[pair]; k < end; ++k) {
        const int group = kGroupsByPair.groups[k];
        const int group_length = kFragmentLengths.length[group];
        if (group_length > word_length - i) continue;
        const char* text = kPaddedFragments.text[group];
        int j = 2;
        while (j < group_length && word[i + j] == text[j]) ++j;
        if (j == group_length) {
          taken = group;
          break;
        }
      }
    }
    if (taken >= 0) {
      *out++ = static_cast<uint8_t>(kLowestFragment + taken);
      i += kFragmentLengths.length[taken];
    } else {
      *out++ = letters[i++];
    }
  }
  if (i < word_length) *out++ = letters[i];
  *out = 0;
  return static_cast<uint16_t>(out - encoded);
}

}  // namespace dorvant
