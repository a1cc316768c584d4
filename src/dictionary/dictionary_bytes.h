// A whole dictionary file held in memory: its bytes, its header as a
// BlockIndex, where each block begins and ends, and a walk over the words
// of a block with the run's own entry decoder. kalder reads every
// dictionary so; a restore reads the backup so, to check it before a byte
// of KALDER.DIC changes.
#ifndef DORVANT_DICTIONARY_DICTIONARY_BYTES_H_
#define DORVANT_DICTIONARY_DICTIONARY_BYTES_H_

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace dorvant {

// The key of "a": the first block's key is not above it, so that every
// word of letters has a block.
constexpr uint16_t kFirstLetterKey = 729;

// An allocator that leaves new bytes as they come: a file read in part
// touches no page it does not read.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The most bytes a dictionary can have: its last block begins before 20
// segments and holds at most 15000 bytes. A pipe is read no further.
constexpr int32_t kMaxDictionaryBytes =
    kMaxDictionaryReach + kBufferSize + kMaxHeaderBytes;

struct DictionaryFile {
  BlockIndex index;
  // The file, as long as it is; all of it read when whole, else only the
  // header and the blocks asked for.
  std::vector<uint8_t, UnfilledAllocator<uint8_t>> bytes;
  int32_t starts[kMaxBlocks] = {};  // file position of each block
  bool header_read = false;        // index holds every field of the header
  bool whole = true;
};

// Reads the open file, from its first byte where a fresh handle stands,
// into file.bytes, and its header into file.index: a regular file as long as its size says, a
// pipe (ReadMode::kStream) until it ends, but no further than
// kMaxDictionaryBytes. A header that ends early or whose counts do not fit
// the tables leaves header_read false (the layout check names it). Returns
// false, with *why (the system's reason, or what was wrong), when the
// bytes cannot be read whole; *failure, when given, is then the size or
// read that failed or the file that ended early.
bool read_dictionary_bytes(File& source, DictionaryFile& file,
                           std::string* why, Status* failure = nullptr);

// Bytes of block b: [block_begin, block_end) of file.bytes. Only
// meaningful for a file whose layout has been checked.
int32_t block_begin(const DictionaryFile& file, int b);
int32_t block_end(const DictionaryFile& file, int b);

// Calls visit(word, file position of the entry) for the entries of block
// b, decoding from words as they stand, until visit returns false. Returns
// the file position of a malformed entry, with fault (when given) telling
// why, or -1.
template <typename Visit>
int32_t walk_block(const DictionaryFile& file, int b, WordBuffers& words,
                   Visit visit, EntryFaultAt* fault = nullptr) {
  const int32_t begin = block_begin(file, b);
  const uint16_t length = static_cast<uint16_t>(block_end(file, b) - begin);
  const uint8_t* block = file.bytes.data() + begin;
  uint16_t position = 0;
  while (position < length) {
    const int32_t entry = decode_entry(words, block, length, position, fault);
    if (entry <= 0) return begin + position;
    if (!visit(static_cast<const char*>(words.current_word),
               begin + position)) {
      return -1;
    }
    position = static_cast<uint16_t>(position + entry);
  }
  return -1;
}

// Calls visit(word) for every word of the dictionary in file order, the
// decoder's words carried from block to block. Returns the file position
// of an entry that cannot be decoded, its block in *block, or -1.
template <typename Visit>
int32_t walk_dictionary(const DictionaryFile& file, int* block, Visit visit) {
  WordBuffers words;
  for (int b = 0; b < file.index.block_count; ++b) {
    const int32_t malformed =
        walk_block(file, b, words, [&](const char* word, int32_t) {
          visit(word);
          return true;
        });
    if (malformed >= 0) {
      *block = b;
      return malformed;
    }
  }
  return -1;
}

}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_DICTIONARY_BYTES_H_
