// A whole dictionary file held in memory for the kalder tool: its header
// as a BlockIndex, where each block begins and ends, and a walk over the
// words of a block with the run's own entry decoder.
#ifndef DORVANT_TOOLS_DICTIONARY_FILE_H_
#define DORVANT_TOOLS_DICTIONARY_FILE_H_

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/header_io.h"
#include "platform/platform.h"
#include "platform/terminal_text.h"

namespace dorvant::kalder {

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

struct DictionaryFile {
  BlockIndex index;
  // The file, as long as it is; all of it read when whole, else only the
  // header and the blocks asked for.
  std::vector<uint8_t, UnfilledAllocator<uint8_t>> bytes;
  int32_t starts[kMaxBlocks] = {};  // file position of each block
  bool header_read = false;        // index holds every field of the header
  bool whole = true;
};

// Reads the file at path through platform: the one way in which every
// command of kalder that reads a dictionary reads it.
//
// An update of a dictionary holds its window lock exclusive while it
// empties and rewrites it (Platform::lock_window), so the file is read
// under the window lock taken shared: at once while no update rewrites
// it (one that only reads and asks its questions does not keep a reader
// waiting), else after waiting until the new dictionary is whole. Before
// it waits it writes one line to waiting, when given and a terminal,
// naming the file. A file system that has no such locks is read as it
// stands.
//
// Returns false with error filled (the path and the system's reason) when
// the file cannot be opened or read, or the wait fails; a header that
// does not fit the tables leaves header_read false and is for the caller
// to report.
//
// With keys, only the header and the blocks that hold those keys are read
// (whole is false), and those only when the header is sound for the
// file's size; the rest of bytes is left unread.
bool load_dictionary(Platform& platform, const std::string& path,
                     DictionaryFile& file, std::string* error,
                     const std::vector<uint16_t>* keys = nullptr,
                     const MessageStream* waiting = nullptr);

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

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_DICTIONARY_FILE_H_
