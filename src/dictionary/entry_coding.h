// Entry coding: how the words of a block are stored.
//
// A block is a row of entries, one for each word, the words in ascending
// order (bytes compared as unsigned values). The format of an entry:
//
//   entry     := [count] coded*
//   count     := a byte 0x00 to 0x26 (0 to 38): how many leading letters
//                the word shares with the word before
//   coded     := literal | fragment | marker
//   literal   := a byte 0x27 to 0x7F: that character itself
//   fragment  := a byte 0x80 to 0xE0: the letter group
//                kFragmentTable[byte - 0x80]
//   marker    := 0xE1, which ends the table of codes and adds nothing
//
// An entry ends right before the next byte below 0x27, which is the next
// entry's count, or at the block's end; so only a block's first entry can
// come without a count, and it then shares nothing with the word before.
// A block's first entry holds a whole word: count 0, or no count.
//
// An entry is malformed (EntryFault) when a coded byte is 0xE2 or above,
// when its count is larger than the word before, or when its word would
// have more than 40 letters.
//
// The coder always writes a count, the letters shared up to 38; then, from
// each place on, the first group of kFragmentTable that the rest of the
// word begins with, or the letter itself when none does. Examples, after
// the word before shown:
//
//   "box"    after ""       00 62 6F 78      whole word, plain letters
//   "boxer"  after "box"    03 C1            3 shared, "er"
//   "motion" after "mot"    03 A5            3 shared, "ion"
//   "box"    at a block's start, no count:   62 6F 78
#ifndef DORVANT_DICTIONARY_ENTRY_CODING_H_
#define DORVANT_DICTIONARY_ENTRY_CODING_H_

#include <cstdint>

namespace dorvant {

constexpr uint8_t kLowestLiteral = 0x27;   // bytes below it are counts
constexpr uint8_t kLowestFragment = 0x80;  // the first fragment code
constexpr uint8_t kEndMarker = 0xE1;       // bytes above it are no code

constexpr int kCurrentWordSize = 81;
constexpr int kPreviousWordSize = 42;
constexpr int kEncodedEntrySize = 42;
constexpr int kFragmentCount = 97;  // codes 0x80 to 0xE0; 0xE1 ends the table

// Letter groups for the codes 0x80 + i, in the order the coder tries them.
extern const char* const kFragmentTable[kFragmentCount];

// The words that the decoder and the edits share for a run.
struct WordBuffers {
  char current_word[kCurrentWordSize] = {};
  char previous_word[kPreviousWordSize] = {};
  uint8_t encoded_entry[kEncodedEntrySize] = {};
};

// Result of decode_entry for an entry outside the format.
constexpr int32_t kMalformedEntry = -1;

// What makes an entry malformed, and the block offset of the byte at fault.
enum class EntryFault : uint8_t {
  kNone,
  kPastBlock,        // the entry would begin at or past the block's end
  kPrefixTooLong,    // a prefix count larger than the word before
  kNoFragmentCode,   // a byte from 0xE2 up
  kWordTooLong,      // the word would have more than 40 letters
};

struct EntryFaultAt {
  EntryFault kind = EntryFault::kNone;
  uint16_t position = 0;
};

// Decodes the entry at position (below block_length) of block: previous_word
// receives current_word, current_word the decoded word. Returns the entry's
// length in bytes, or kMalformedEntry; then both words are left as they
// were, and fault, when given, tells why. Never reads at or past
// block_length.
int32_t decode_entry(WordBuffers& words, const uint8_t* block,
                     uint16_t block_length, uint16_t position,
                     EntryFaultAt* fault = nullptr);

// decode_entry for a walk through a block, which carries the length of
// current_word (at most 40 letters) from entry to entry and updates it.
// After a malformed entry (kMalformedEntry) both words are unspecified: the
// walk is over.
int32_t next_entry(WordBuffers& words, int& current_length,
                   const uint8_t* block, uint16_t block_length,
                   uint16_t position, EntryFaultAt* fault = nullptr);

// The first letter that each coded byte adds to a word; 0xFF for a byte
// that adds none or is no code, so that no letter of a word is above it.
struct CodeLetters {
  uint8_t letter[256];
};
extern const CodeLetters kFirstLetterOfCode;

// Steps over the entries from position on whose prefix counts are above
// kept, or equal to kept with a first code whose first letter is below
// below (0: none is), up to the first other entry or the block's end,
// without writing out their letters: length, on entry that of the word
// before position, becomes that of the last entry stepped over. Returns
// where the walk stopped (an entry's start or block_length) and sets last
// to the start of the last entry stepped over (untouched when there is
// none); kMalformedEntry when an entry stepped over is one that next_entry
// refuses.
int32_t skip_entries(const uint8_t* block, uint16_t block_length,
                     uint16_t position, int kept, int& length,
                     uint16_t& last, uint8_t below = 0);

// The ways skip_entries is made, each callable on its own so that all are
// tested wherever they build: byte by byte, on every processor; sixteen
// bytes at a time with SSE2, which every x86-64 has; thirty-two bytes at a
// time with AVX2, on an x86-64 that has it (processor_has_avx2).
// skip_entries takes the widest one that the build and the processor have.
int32_t skip_entries_bytewise(const uint8_t* block, uint16_t block_length,
                              uint16_t position, int kept, int& length,
                              uint16_t& last, uint8_t below = 0);
#if defined(__SSE2__)
int32_t skip_entries_sse2(const uint8_t* block, uint16_t block_length,
                          uint16_t position, int kept, int& length,
                          uint16_t& last, uint8_t below = 0);
#endif
#if defined(__x86_64__) && defined(__SSE2__) && \
    (defined(__GNUC__) || defined(__clang__))
#define DORVANT_SKIP_AVX2 1
bool processor_has_avx2();
int32_t skip_entries_avx2(const uint8_t* block, uint16_t block_length,
                          uint16_t position, int kept, int& length,
                          uint16_t& last, uint8_t below = 0);
#else
#define DORVANT_SKIP_AVX2 0
#endif

// Where a walk that stepped over the entries from from on, up to to, can
// take up decoding again with the word before from standing in for the
// word before the entry: the last of the entries that begin from from to
// before to that keeps the fewest letters. Every word from from up to that
// entry shares at least as many first letters with the word before from.
// The entries must each keep least letters or more, so one keeping least
// ends the search. Returns from when no entry begins before to; reads only
// the bytes from from to before to.
uint16_t fewest_kept_entry(const uint8_t* block, uint16_t from, uint16_t to,
                           int least);

// Codes word after before (both NUL-terminated, at most 40 letters) into
// encoded: prefix count, coded bytes, NUL. Returns the entry's length, the
// count byte and the coded bytes without the NUL.
uint16_t encode_entry(const char* before, const char* word, uint8_t* encoded);

// encode_entry for a word whose length is known, word_length letters (at
// most 40), and that shares at least its first shared_at_least letters
// with before (no more than it does): the shared letters are counted on
// from there. The same bytes as encode_entry.
uint16_t encode_entry(const char* before, const char* word, int word_length,
                      int shared_at_least, uint8_t* encoded);

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_ENTRY_CODING_H_
