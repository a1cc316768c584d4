// Decoding and encoding of block entries.
#include "dictionary/entry_coding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "dictionary/limits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if DORVANT_SKIP_AVX2
#include <cpuid.h>
#include <immintrin.h>
#endif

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

namespace {

// Whether the walk from position stops at once: no prefix count passes 38,
// and an entry without one is never stepped over.
inline bool steps_over_nothing(const uint8_t* block, uint16_t block_length,
                               uint16_t position, int kept, uint8_t below) {
  return kept >= kMaxPrefixCount || position >= block_length ||
         block[position] > kMaxPrefixCount ||
         (block[position] <= static_cast<unsigned>(kept) &&
          stops_stepping(block + position, block + block_length,
                         static_cast<unsigned>(kept), below));
}

}  // namespace

int32_t skip_entries_bytewise(const uint8_t* block, uint16_t block_length,
                              uint16_t position, int kept, int& length,
                              uint16_t& last, uint8_t below) {
  const uint8_t* const end = block + block_length;
  const unsigned kept_count = static_cast<unsigned>(kept);
  if (steps_over_nothing(block, block_length, position, kept, below)) {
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

#if defined(__SSE2__)

namespace {

// The walk sixteen bytes at a time. Each byte gives its letters (a count
// its own value, a code kLettersOfCodes); the letters of the word so far at
// each place are the sum over its entry up to there, restarted at each
// count, found for sixteen places at once: each place adds the sum 1, 2, 4
// and then 8 places before it unless a count stands in between. The checks
// are the bytewise walk's: no word past 40 letters, no count above the
// letters of the word before it. Sums saturate at 255, past 40 already. A
// byte from 0xE1 up, which the coder never writes, hands the whole walk to
// the bytewise one, so that the letters here need only be right below it.

// The letters that the sixteen-byte walk gives a byte below 0xE1, worked
// out as walk_sixteen does it, from the byte with its top bit flipped.
constexpr int wide_letters(int byte) {
  const int flipped = byte ^ 0x80;
  const int as_signed = flipped < 0x80 ? flipped : flipped - 0x100;
  const auto sat = [](int n) { return n > 0 ? n : 0; };
  return 2 + (as_signed < 0x36) + (as_signed < 0x18) + sat(4 - flipped) +
         sat(1 - flipped) - 3 * (as_signed < 0) -
         (as_signed < kLowestLiteral - 0x80) +
         (byte < kLowestLiteral ? byte : 0);
}

constexpr bool wide_letters_are_the_codes() {
  for (int byte = 0; byte < kEndMarker; ++byte) {
    const int letters =
        byte < kLowestLiteral ? byte : kLettersOfCodes.letters[byte];
    if (wide_letters(byte) != letters) return false;
  }
  return true;
}
static_assert(wide_letters_are_the_codes(),
              "the sixteen-byte walk's letters follow the fragment table");

// Sixteen lanes from kLaneWindow + 16 - from hold all ones from lane from
// on; from kLaneWindow + 32 - to, below lane to.
alignas(16) constexpr uint8_t kLaneWindow[48] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

inline __m128i lanes(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i bytes_of(int value) {
  return _mm_set1_epi8(static_cast<char>(value));
}

inline bool any_lane(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}

struct WideWalk {
  __m128i letters;  // lane 15: the letters of the word so far
  __m128i refused;  // a lane above 0: a count above the word before it
  __m128i longest;  // the most letters met in each lane
};

// One chunk of sixteen bytes; with kWindowed only the lanes of window,
// the others adding no letters and holding no count. Returns the lanes
// that hold a count.
template <bool kWindowed>
[[gnu::always_inline]] inline unsigned walk_sixteen(WideWalk& walk,
                                                    __m128i bytes,
                                                    __m128i window) {
  const __m128i flipped = _mm_xor_si128(bytes, bytes_of(0x80));
  __m128i counts = _mm_cmpgt_epi8(bytes_of(kLowestLiteral - 0x80), flipped);
  // The first groups, 0x80 to 0x83, are the longest: 5, 3, 2, 1 more.
  const __m128i longest_groups =
      _mm_adds_epu8(_mm_subs_epu8(bytes_of(4), flipped),
                    _mm_subs_epu8(bytes_of(1), flipped));
  __m128i letters =
      _mm_sub_epi8(bytes_of(2), _mm_cmpgt_epi8(bytes_of(0x36), flipped));
  letters = _mm_sub_epi8(letters, _mm_cmpgt_epi8(bytes_of(0x18), flipped));
  letters = _mm_add_epi8(letters, longest_groups);
  letters = _mm_add_epi8(
      letters, _mm_and_si128(_mm_cmpgt_epi8(_mm_setzero_si128(), flipped),
                             bytes_of(-3)));
  letters = _mm_add_epi8(letters, counts);
  if constexpr (kWindowed) {
    letters = _mm_and_si128(letters, window);
    counts = _mm_and_si128(counts, window);
  }
  const __m128i count_values = _mm_and_si128(bytes, counts);
  letters = _mm_add_epi8(letters, count_values);

  // The letters before the chunk go on in its first lane unless a count
  // begins there.
  const __m128i before = _mm_srli_si128(walk.letters, 15);
  __m128i sums = _mm_adds_epu8(letters, _mm_andnot_si128(counts, before));
  __m128i starts = counts;
  sums = _mm_adds_epu8(sums, _mm_andnot_si128(starts, _mm_slli_si128(sums, 1)));
  starts = _mm_or_si128(starts, _mm_slli_si128(starts, 1));
  sums = _mm_adds_epu8(sums, _mm_andnot_si128(starts, _mm_slli_si128(sums, 2)));
  starts = _mm_or_si128(starts, _mm_slli_si128(starts, 2));
  sums = _mm_adds_epu8(sums, _mm_andnot_si128(starts, _mm_slli_si128(sums, 4)));
  starts = _mm_or_si128(starts, _mm_slli_si128(starts, 4));
  sums = _mm_adds_epu8(sums, _mm_andnot_si128(starts, _mm_slli_si128(sums, 8)));

  // Each count against the letters of the word before it.
  const __m128i word_before = _mm_or_si128(_mm_slli_si128(sums, 1), before);
  walk.refused =
      _mm_or_si128(walk.refused, _mm_subs_epu8(count_values, word_before));
  walk.longest = _mm_max_epu8(walk.longest, sums);
  walk.letters = sums;
  return static_cast<unsigned>(_mm_movemask_epi8(counts));
}

// Where the last entry that a wide walk stepped over begins: at the last
// count among the lanes of its last chunk (counts, a bit a lane), or, where
// those lanes held none, at the last count in front of lane from.
inline uint16_t last_stepped_start(const uint8_t* block, const uint8_t* chunk,
                                   uint32_t counts, unsigned from) {
  const uint8_t* start;
  if (counts != 0) {
    start = chunk + (31 - std::countl_zero(counts));
  } else {
    start = chunk + from - 1;
    while (*start >= kLowestLiteral) --start;
  }
  return static_cast<uint16_t>(start - block);
}

}  // namespace

int32_t skip_entries_sse2(const uint8_t* block, uint16_t block_length,
                          uint16_t position, int kept, int& length,
                          uint16_t& last, uint8_t below) {
  if (steps_over_nothing(block, block_length, position, kept, below)) {
    return position;
  }
  // The chunks are read whole inside the block.
  if (block_length < 16 || length < 0) {
    return skip_entries_bytewise(block, block_length, position, kept, length,
                                 last, below);
  }
  const uint8_t* const end = block + block_length;
  const unsigned kept_count = static_cast<unsigned>(kept);
  // The first count, stepped over whatever it is, against the word before;
  // the chunks begin right after it.
  const unsigned first_count = block[position];
  const bool first_refused = first_count > static_cast<unsigned>(length);
  const __m128i none = _mm_setzero_si128();
  WideWalk walk{
      _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(first_count)), 15),
      none, none};
  // Lanes that need a look: a count of kept or less, where the walk may
  // stop, or a byte from 0xE1 up. Taken away from each byte, kept + 1 +
  // 0x80 leaves the others at most 0x5F - kept as signed bytes.
  const __m128i shift = bytes_of(kept + 1 + 0x80);
  const __m128i plain_top = bytes_of(0x5F - kept);
  const uint8_t* chunk = block + position + 1;
  unsigned from = 0;  // the lanes in front of it were walked already
  unsigned stop_lane = 16;
  unsigned counts;
  for (;;) {
    const bool at_end = end - chunk <= 16;
    if (at_end) [[unlikely]] {
      // The block's last sixteen bytes.
      from = static_cast<unsigned>(16 - (end - chunk));
      chunk = end - 16;
    }
    const __m128i bytes = lanes(chunk);
    unsigned odd = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpgt_epi8(_mm_sub_epi8(bytes, shift), plain_top)));
    if (at_end) [[unlikely]] odd &= 0xFFFFu << from;
    for (; odd != 0; odd &= odd - 1) {
      const unsigned lane = static_cast<unsigned>(std::countr_zero(odd));
      if (chunk[lane] >= kEndMarker) {
        return skip_entries_bytewise(block, block_length, position, kept,
                                     length, last, below);
      }
      if (stops_stepping(chunk + lane, end, kept_count, below)) {
        stop_lane = lane;
        break;
      }
    }
    if (stop_lane == 16 && !at_end) [[likely]] {
      walk_sixteen<false>(walk, bytes, none);
      chunk += 16;
      continue;
    }
    const __m128i window = _mm_and_si128(lanes(kLaneWindow + 16 - from),
                                         lanes(kLaneWindow + 32 - stop_lane));
    counts = walk_sixteen<true>(walk, bytes, window);
    break;
  }
  if (first_refused ||
      any_lane(_mm_or_si128(
          walk.refused,
          _mm_subs_epu8(walk.longest, bytes_of(kMaxWordLength))))) {
    return kMalformedEntry;
  }
  // The last entry stepped over begins at the last count before the stop.
  last = last_stepped_start(block, chunk, counts, from);
  length = _mm_extract_epi16(walk.letters, 7) >> 8;
  return static_cast<int32_t>(chunk + stop_lane - block);
}

#endif  // __SSE2__

#if DORVANT_SKIP_AVX2

namespace {

// The same walk thirty-two bytes at a time, on processors that have AVX2:
// each half of a chunk is summed as the sixteen-byte walk sums a chunk,
// then the letters before the chunk go on in its low half and the low
// half's last sum in the high half, up to the first count of each.

// Thirty-two lanes from kLaneWindow32 + 32 - from hold all ones from lane
// from on; from kLaneWindow32 + 64 - to, below lane to.
alignas(32) constexpr auto kLaneWindow32 = [] {
  struct {
    uint8_t at[96] = {};
  } window;
  for (int i = 32; i < 64; ++i) window.at[i] = 0xFF;
  return window;
}();

[[gnu::target("avx2")]] inline __m256i lanes32(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] inline __m256i bytes32_of(int value) {
  return _mm256_set1_epi8(static_cast<char>(value));
}

[[gnu::target("avx2")]] inline bool any_lane32(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(
             _mm256_cmpeq_epi8(v, _mm256_setzero_si256()))) != 0xFFFFFFFFu;
}

struct WideWalk32 {
  __m256i before;   // the low half: the letters of the word so far; the high half 0
  __m256i refused;  // a lane above 0: a count above the word before it
  __m256i longest;  // the most letters met in each lane
  __m256i sums;     // lane 31: the letters of the word so far
};

template <bool kWindowed>
[[gnu::target("avx2"), gnu::always_inline]] inline uint32_t walk_thirty_two(
    WideWalk32& walk, __m256i bytes, __m256i window) {
  const __m256i flipped = _mm256_xor_si256(bytes, bytes32_of(0x80));
  __m256i counts =
      _mm256_cmpgt_epi8(bytes32_of(kLowestLiteral - 0x80), flipped);
  const __m256i longest_groups =
      _mm256_adds_epu8(_mm256_subs_epu8(bytes32_of(4), flipped),
                       _mm256_subs_epu8(bytes32_of(1), flipped));
  __m256i letters = _mm256_sub_epi8(
      bytes32_of(2), _mm256_cmpgt_epi8(bytes32_of(0x36), flipped));
  letters =
      _mm256_sub_epi8(letters, _mm256_cmpgt_epi8(bytes32_of(0x18), flipped));
  letters = _mm256_add_epi8(letters, longest_groups);
  letters = _mm256_add_epi8(
      letters,
      _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), flipped),
                       bytes32_of(-3)));
  letters = _mm256_add_epi8(letters, counts);
  if constexpr (kWindowed) {
    letters = _mm256_and_si256(letters, window);
    counts = _mm256_and_si256(counts, window);
  }
  const __m256i count_values = _mm256_and_si256(bytes, counts);
  letters = _mm256_add_epi8(letters, count_values);

  __m256i sums = letters;
  __m256i starts = counts;
  sums = _mm256_adds_epu8(
      sums, _mm256_andnot_si256(starts, _mm256_slli_si256(sums, 1)));
  starts = _mm256_or_si256(starts, _mm256_slli_si256(starts, 1));
  sums = _mm256_adds_epu8(
      sums, _mm256_andnot_si256(starts, _mm256_slli_si256(sums, 2)));
  starts = _mm256_or_si256(starts, _mm256_slli_si256(starts, 2));
  sums = _mm256_adds_epu8(
      sums, _mm256_andnot_si256(starts, _mm256_slli_si256(sums, 4)));
  starts = _mm256_or_si256(starts, _mm256_slli_si256(starts, 4));
  sums = _mm256_adds_epu8(
      sums, _mm256_andnot_si256(starts, _mm256_slli_si256(sums, 8)));
  starts = _mm256_or_si256(starts, _mm256_slli_si256(starts, 8));
  // The letters before the chunk into the low half, then the low half's
  // last sum into the high half, each up to the half's first count.
  const __m256i last_lane = bytes32_of(15);
  sums = _mm256_adds_epu8(sums, _mm256_andnot_si256(starts, walk.before));
  const __m256i middle = _mm256_permute2x128_si256(
      _mm256_shuffle_epi8(sums, last_lane), sums, 0x08);
  sums = _mm256_adds_epu8(sums, _mm256_andnot_si256(starts, middle));

  // Each count against the letters of the word before it: the sum one
  // lane down, the word before the chunk in lane 0 and the low half's last
  // sum in lane 16.
  const __m256i word_before = _mm256_alignr_epi8(
      sums, _mm256_permute2x128_si256(sums, walk.before, 0x02), 15);
  walk.refused = _mm256_or_si256(walk.refused,
                                 _mm256_subs_epu8(count_values, word_before));
  walk.longest = _mm256_max_epu8(walk.longest, sums);
  const __m256i ends = _mm256_shuffle_epi8(sums, last_lane);
  walk.before = _mm256_permute2x128_si256(ends, ends, 0x81);
  walk.sums = sums;
  return static_cast<uint32_t>(_mm256_movemask_epi8(counts));
}

}  // namespace

[[gnu::target("avx2")]] int32_t skip_entries_avx2(
    const uint8_t* block, uint16_t block_length, uint16_t position, int kept,
    int& length, uint16_t& last, uint8_t below) {
  if (steps_over_nothing(block, block_length, position, kept, below)) {
    return position;
  }
  if (block_length < 32 || length < 0) {
    return skip_entries_sse2(block, block_length, position, kept, length,
                             last, below);
  }
  const uint8_t* const end = block + block_length;
  const unsigned kept_count = static_cast<unsigned>(kept);
  const unsigned first_count = block[position];
  const bool first_refused = first_count > static_cast<unsigned>(length);
  const __m256i none = _mm256_setzero_si256();
  WideWalk32 walk{
      _mm256_inserti128_si256(
          none, _mm_set1_epi8(static_cast<char>(first_count)), 0),
      none, none, none};
  const __m256i shift = bytes32_of(kept + 1 + 0x80);
  const __m256i plain_top = bytes32_of(0x5F - kept);
  const uint8_t* chunk = block + position + 1;
  unsigned from = 0;
  unsigned stop_lane = 32;
  uint32_t counts;
  for (;;) {
    const bool at_end = end - chunk <= 32;
    if (at_end) [[unlikely]] {
      from = static_cast<unsigned>(32 - (end - chunk));
      chunk = end - 32;
    }
    const __m256i bytes = lanes32(chunk);
    uint64_t odd = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpgt_epi8(_mm256_sub_epi8(bytes, shift), plain_top)));
    if (at_end) [[unlikely]] odd &= ~uint64_t{0} << from;
    for (; odd != 0; odd &= odd - 1) {
      const unsigned lane = static_cast<unsigned>(std::countr_zero(odd));
      if (chunk[lane] >= kEndMarker) {
        return skip_entries_bytewise(block, block_length, position, kept,
                                     length, last, below);
      }
      if (stops_stepping(chunk + lane, end, kept_count, below)) {
        stop_lane = lane;
        break;
      }
    }
    if (stop_lane == 32 && !at_end) [[likely]] {
      walk_thirty_two<false>(walk, bytes, none);
      chunk += 32;
      continue;
    }
    const __m256i window =
        _mm256_and_si256(lanes32(kLaneWindow32.at + 32 - from),
                         lanes32(kLaneWindow32.at + 64 - stop_lane));
    counts = walk_thirty_two<true>(walk, bytes, window);
    break;
  }
  if (first_refused ||
      any_lane32(_mm256_or_si256(
          walk.refused,
          _mm256_subs_epu8(walk.longest, bytes32_of(kMaxWordLength))))) {
    return kMalformedEntry;
  }
  last = last_stepped_start(block, chunk, counts, from);
  length = static_cast<uint8_t>(_mm256_extract_epi8(walk.sums, 31));
  return static_cast<int32_t>(chunk + stop_lane - block);
}

// Asked of the processor itself, once, on the first walk that could use
// it. The compiler's own check would link in a start-up routine that asks
// the processor a dozen questions in every run, whether it walks or not,
// and under a hypervisor each question costs microseconds.
bool processor_has_avx2() {
  static const bool has = [] {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    // AVX needs the operating system to keep the 256-bit registers across
    // switches: XSAVE enabled, and the SSE and AVX states in XCR0.
    constexpr unsigned int kOsXsave = 1u << 27;
    constexpr unsigned int kAvx = 1u << 28;
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return false;
    unsigned int xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    constexpr unsigned int kSseAndAvxState = 0x6;
    if ((xcr0_low & kSseAndAvxState) != kSseAndAvxState) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned int kAvx2 = 1u << 5;
    return (ebx & kAvx2) != 0;
  }();
  return has;
}

#endif  // DORVANT_SKIP_AVX2

int32_t skip_entries(const uint8_t* block, uint16_t block_length,
                     uint16_t position, int kept, int& length,
                     uint16_t& last, uint8_t below) {
#if DORVANT_SKIP_AVX2
  if (processor_has_avx2()) {
    return skip_entries_avx2(block, block_length, position, kept, length,
                             last, below);
  }
#endif
#if defined(__SSE2__)
  return skip_entries_sse2(block, block_length, position, kept, length, last,
                           below);
#else
  return skip_entries_bytewise(block, block_length, position, kept, length,
                               last, below);
#endif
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
