// Reading and writing the dictionary header, and the check of a header
// against the file it heads.
//
// The file layout. Every number is a 16-bit word stored low byte first
// (coding.h); n is the block count, w the wrap count:
//
//   offset        bytes  field
//   0             2      block count n, 1 to 600
//   2             2      wrap count w, 1 to 20
//   4             2      carried word: written back as it was read
//   6             2n     block keys: the lowest WordKey of each block's
//                        range, strictly ascending; the first not above
//                        729 ("a")
//   6 + 2n        2n     stored offsets: where each block begins, modulo
//                        65536
//   6 + 4n        2w     wrap table: 0, then for each further 64 KiB
//                        segment the key of the first block that begins
//                        in it
//   6 + 4n + 2w   rest   blocks 0 to n - 1, back to back
//
// Block b begins at segment(b) * 65536 + stored offset(b); a block begins
// in a later segment than the block before exactly when its stored offset
// is smaller. Block b ends where block b + 1 begins, the last block at the
// end of the file; no block is longer than 15000 bytes, so every block
// begins before 20 * 65536. Block 0 begins right after the header, or
// later when the header last shrank: the bytes between belong to no block.
#ifndef DORVANT_DICTIONARY_HEADER_IO_H_
#define DORVANT_DICTIONARY_HEADER_IO_H_

#include <cstddef>
#include <cstdint>

#include "dictionary/block_index.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace dorvant {

enum class HeaderRead {
  kWhole,
  kFailed,         // a read failed or came up short
  kCountsOutside,  // a count does not fit the tables; nothing more read
};

// Reads the header at the source's position, the wrap table left as keys,
// and tells how far it got; for kFailed, *failure (when given) is the read
// that failed or came up short.
HeaderRead read_header_part(File& source, BlockIndex& index,
                            Status* failure = nullptr);

// read_header_part on the size bytes of a file held in memory, from its
// first byte: kFailed when they end before the header does.
HeaderRead decode_header_part(const uint8_t* bytes, size_t size,
                              BlockIndex& index);

// Reads the header at the source's position, the wrap table left as keys.
// Never reads more entries than the tables hold. A failure is a read that
// failed or came up short, or a count outside the tables.
Status read_header_fields(File& source, BlockIndex& index);

// read_header_fields, then the wrap table in block-number form.
Status read_header(File& source, BlockIndex& index);

// The largest header: 600 blocks and 20 wrap entries.
constexpr int32_t kMaxHeaderBytes =
    kHeaderFixedBytes + 4 * kMaxBlocks + 2 * kMaxWraps;

// Encodes the header of index (counts within the tables) into bytes, which
// hold kMaxHeaderBytes, the wrap table in whatever form it has. Returns the
// header's size.
int32_t encode_header(const BlockIndex& index, uint8_t* bytes);

// Writes the header at position 0 of the target, in one write. Fails when
// a count is outside the tables, or the seek or the write fails or stores
// fewer bytes than asked.
Status write_header(File& target, const BlockIndex& index);

// Where block b begins, from the stored offsets alone: a block starts a new
// segment when its offset is below the one before. Fills positions[0..n).
void block_starts(const BlockIndex& index, int32_t* positions);

struct LayoutProblem {
  int16_t block = -1;      // the block concerned, or -1 for the header
  int32_t position = 0;    // file position of the faulty field or block
  char text[120] = {};
  // The operation that failed or came up short where the file could not be
  // read as far as its header reaches (done otherwise).
  Status failure;
};

// Checks a header read by read_header_fields against the file's size:
// counts within limits, the file at least as long as its header, keys
// strictly ascending, the wrap table agreeing with the offsets, blocks in
// order inside the file and none over 15000 bytes (the last runs to the
// end of the file). Returns true when sound; else fills problem.
bool check_layout(const BlockIndex& index, int32_t file_size,
                  LayoutProblem* problem);

// Reads the header of the open source, checks it and seeks back to where
// the source stood. Returns false, with problem filled, for a file that is
// no sound dictionary or cannot be read.
bool check_dictionary_header(File& source, LayoutProblem* problem);
// The same, the header read into index, whatever it held before: a caller
// that has an index to spare keeps the tables off the stack.
bool check_dictionary_header(File& source, LayoutProblem* problem,
                             BlockIndex& index);


}  // namespace dorvant

#endif  // DORVANT_DICTIONARY_HEADER_IO_H_
