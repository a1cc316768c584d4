// Decoding and encoding of block entries.
#include "dictionary/entry_coding.h"

#include <cstring>
#include <string>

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

int32_t skip_entries(const uint8_t* block, uint16_t block_length,
                     uint16_t position, int kept, int& length,
                     uint16_t& last) {
  const uint8_t* p = block + position;
  const uint8_t* const end = block + block_length;
  const uint8_t* last_start = nullptr;
  int letters = length;
  // Each entry here begins with its prefix count, the byte that ended the
  // entry before. Letters only grow along an entry, so the decoder's checks
  // on the way and this one at the entry's end refuse the same entries.
  // The results are stored once at the end: a store through last or length
  // could otherwise be taken to change the block's bytes.
  while (p < end && *p > kept && *p <= kMaxPrefixCount) {
    const int count = *p;
    if (count > letters) return kMalformedEntry;
    last_start = p;
    letters = count;
    ++p;
    while (p < end && *p >= kLowestLiteral) {
      letters += kLettersOfCodes.letters[*p];
      ++p;
    }
    if (letters > kMaxWordLength) return kMalformedEntry;
  }
  if (last_start != nullptr) {
    last = static_cast<uint16_t>(last_start - block);
    length = letters;
  }
  return static_cast<int32_t>(p - block);
}

int32_t decode_entry(WordBuffers& words, const uint8_t* block,
                     uint16_t block_length, uint16_t position,
                     EntryFaultAt* fault) {
  char saved_current[kCurrentWordSize];
  char saved_previous[kPreviousWordSize];
  std::memcpy(saved_current, words.current_word, kCurrentWordSize);
  std::memcpy(saved_previous, words.previous_word, kPreviousWordSize);
  // current_word may still hold a typed line; no prefix count reaches past
  // 38 letters, so only a word's 40 letters of it can matter.
  int length = bounded_length(words.current_word, kMaxWordLength);
  words.current_word[length] = '\0';
  const int32_t result =
      next_entry(words, length, block, block_length, position, fault);
  if (result == kMalformedEntry) {
    std::memcpy(words.current_word, saved_current, kCurrentWordSize);
    std::memcpy(words.previous_word, saved_previous, kPreviousWordSize);
  }
  return result;
}

namespace {

// The groups that begin with each letter, in the order the coder tries
// them, so that a letter is matched against its own groups only.
struct GroupsByLetter {
  uint8_t count[26] = {};
  uint8_t groups[26][kFragmentCount] = {};
};

constexpr GroupsByLetter kGroupsByLetter = [] {
  GroupsByLetter table;
  for (int group = 0; group < kFragmentCount; ++group) {
    const int letter = kFragmentTable[group][0] - 'a';
    table.groups[letter][table.count[letter]++] = static_cast<uint8_t>(group);
  }
  return table;
}();

}  // namespace

uint16_t encode_entry(const char* before, const char* word, uint8_t* encoded) {
  const int word_length = bounded_length(word, kMaxWordLength);
  int shared = 0;
  while (shared < word_length && before[shared] != '\0' &&
         before[shared] == word[shared]) {
    ++shared;
  }
  // A count above 38 would read back as a literal. Sharing fewer letters
  // than possible still decodes to the same word.
  if (shared > kMaxPrefixCount) shared = kMaxPrefixCount;

  const FragmentLengths& lengths = kFragmentLengths;
  uint16_t out = 0;
  encoded[out++] = static_cast<uint8_t>(shared);
  int i = shared;
  while (i < word_length) {
    int taken = -1;
    const int letter = word[i] - 'a';
    const int candidates =
        letter >= 0 && letter < 26 ? kGroupsByLetter.count[letter] : 0;
    for (int k = 0; k < candidates; ++k) {
      const int group = kGroupsByLetter.groups[letter][k];
      const int group_length = lengths.length[group];
      if (i + group_length > word_length) continue;
      if (std::memcmp(word + i, kFragmentTable[group],
                      static_cast<size_t>(group_length)) == 0) {
        taken = group;
        break;
      }
    }
    if (taken >= 0) {
      encoded[out++] = static_cast<uint8_t>(kLowestFragment + taken);
      i += lengths.length[taken];
    } else {
      encoded[out++] = static_cast<uint8_t>(word[i]);
      ++i;
    }
  }
  encoded[out] = 0;
  return out;
}

}  // namespace dorvant
