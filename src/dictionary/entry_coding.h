// Entry coding: how the words of a block are stored. An entry is a prefix
// count (0 to 38: letters shared with the word before) and coded bytes:
// literals (39 to 127) and fragment codes (0x80 to 0xE0, one byte for a
// common letter group of the FragmentTable). An entry ends right before the
// next byte below 39, or at the block's end.
#ifndef DORVANT_DICTIONARY_ENTRY_CODING_H_
#define DORVANT_DICTIONARY_ENTRY_CODING_H_

#include <cstdint>

namespace dorvant {

constexpr int kCurrentWordSize = 81;
constexpr int kPreviousWordSize = 42;
constexpr int kEncodedEntrySize = 42;
constexpr int kFragmentCount = 97;  // codes 0x80 to 0xE0; 0xE1 ends the table

// Letter groups for the codes 0x80 + i, in the order the coder tries them.
extern const char* const kFragmentTable[kFragmentCount];

// The words that the decoder and the edits share for a run.
struct WordBuffers {
  char current_word[kCurrentWordSize] = {};   // also the console line buffer
  char previous_word[kPreviousWordSize] = {};
  uint8_t encoded_entry[kEncodedEntrySize] = {};
};

// Result of decode_entry for an entry outside the format: a fragment code
// from 0xE2 up, a prefix count larger than the word before, or a word of
// more than 40 letters.
constexpr int32_t kMalformedEntry = -1;

// Decodes the entry at position (below block_length) of block: previous_word
// receives current_word, current_word the decoded word. Returns the entry's
// length in bytes, or kMalformedEntry; then both words are left as they
// were. Never reads at or past block_length.
int32_t decode_entry(WordBuffers& words, const uint8_t* block,
                     uint16_t block_length, uint16_t position);

// decode_entry for a walk through a block, which carries the length of
// current_word (at most 40 letters) from entry to entry and updates it.
// After a malformed entry (kMalformedEntry) both words are unspecified: the
// walk is over.
int32_t next_entry(WordBuffers& words, int& current_length,
                   const uint8_t* block, uint16_t block_length,
                   uint16_t position);

// Steps over the entries from position on whose prefix counts are above
// kept, up to the first entry that keeps at most kept letters or the
// block's end, without writing out their letters: length, on entry that of
// the word before position, becomes that of the last entry stepped over.
// Returns where the walk stopped (an entry's start or block_length) and
// sets last to the start of the last entry stepped over (untouched when
// there is none); kMalformedEntry when an entry stepped over is one that
// next_entry refuses.
int32_t skip_entries(const uint8_t* block, uint16_t block_length,
                     uint16_t position, int kept, int& length,
                     uint16_t& last);

// Codes word after before (both NUL-terminated, at most 40 letters) into
// encoded: prefix count, coded bytes, NUL. Returns the entry's length, the
// count byte and the coded bytes without the NUL.
uint16_t encode_entry(const char* before, const char* word, uint8_t* encoded);

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_ENTRY_CODING_H_
