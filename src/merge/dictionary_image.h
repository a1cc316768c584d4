// The new dictionary as the rebuild makes it: whole in memory, its
// placeholder header first, before a byte of KALDER.DIC changes; then
// written out through the dictionary's own handle, its header last.
// Its bytes are a few parts, each where it was made or read: the bytes
// appended to its own memory and untouched stretches of the source left
// where they are (the merge decides which).
//
// A dictionary's last block begins before 20 segments of 65536 bytes and
// holds at most 15000 bytes, so the image never needs more than
// kMaxImageBytes; a pass that would reach further fails instead.
#ifndef DORVANT_MERGE_DICTIONARY_IMAGE_H_
#define DORVANT_MERGE_DICTIONARY_IMAGE_H_

#include <cstdint>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "merge/merge_records.h"
#include "merge/rebuild_outcome.h"
#include "platform/platform.h"

namespace dorvant {

constexpr int32_t kMaxImageBytes =
    kMaxDictionaryReach + kBufferSize + kMaxHeaderBytes;

// A stretch of the image's bytes, wherever they are: in the image's own
// memory or in the source that it leaves where they were read.
struct ImagePart {
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
};

// The header and the untouched stretch in front of the first edited
// block, a short stretch moved out of the way, the edited blocks, the
// untouched stretch behind them; and a header that grew, in front.
constexpr int kMaxImageParts = 5;

struct DictionaryImage {
  uint8_t* bytes = nullptr;  // kMaxImageBytes, which the run owns
  int32_t length = 0;        // the image's bytes in all
  // Where its bytes are, in their order; contiguous ones are one part.
  ImagePart parts[kMaxImageParts] = {};
  int part_count = 0;
  // Where the next appended bytes go in bytes.
  int32_t fill = 0;
  // The memory that holds image position p of an appended part is
  // bytes + p + appended_shift: a header that grew moves the image's
  // positions, not its bytes. A piece to write that spans parts is gathered
  // there, over bytes already written.
  int32_t appended_shift = 0;
  // Where in bytes the placeholder header stands.
  int32_t header_at = 0;
  // Source bytes up to this position stay where they were read (0: none):
  // set by the merge where the source lies in bytes.
  int32_t kept_prefix = 0;
  // The final header when it is longer than the room of the placeholder.
  uint8_t grown_header[kMaxHeaderBytes];
};

// Empties the image and puts the header of index (its counts within the
// tables) at bytes + at, as the placeholder that finish_rebuild replaces;
// appended bytes follow it.
void start_image(DictionaryImage& image, const BlockIndex& index,
                 int32_t at = 0);

// Appends count bytes, copied to bytes + fill; false, with nothing
// appended, when the image would pass kMaxImageBytes.
bool append_to_image(DictionaryImage& image, const uint8_t* bytes,
                     int32_t count);

// Appends count bytes that stay where they are (they must outlive the
// image's writing); false, with nothing appended, when the image would
// pass kMaxImageBytes.
bool refer_to_in_image(DictionaryImage& image, const uint8_t* bytes,
                       int32_t count);

// Makes image the length bytes at bytes, all in one place.
void set_whole_image(DictionaryImage& image, uint8_t* bytes, int32_t length);

// Puts header_length bytes at header in place of the image's first
// replaced bytes; the positions behind them move, their bytes do not.
// False, with nothing changed, when the image would pass kMaxImageBytes.
bool put_header_in_front(DictionaryImage& image, int32_t replaced,
                         const uint8_t* header, int32_t header_length);

// Copies the image's bytes from begin up to end into out.
void copy_image(const DictionaryImage& image, int32_t begin, int32_t end,
                uint8_t* out);

// The rebuild's source, whole in memory.
struct SourceBytes {
  uint8_t* bytes = nullptr;  // kMaxImageBytes, which the run owns
  int32_t size = 0;
};

// The most that one record's edit makes the dictionary grow, from the
// record alone, before a block is looked at. An edit changes at most two
// entries: the record's own, written or taken away, and the entry after it,
// coded afresh against its new word before. The coder writes an entry as a
// count byte and then codes of one letter or more each, so an entry it
// writes for a word of n letters is at most 1 + n bytes; every entry of a
// block, old or new, is at least one byte; a word of the dictionary has at
// most kMaxWordLength letters (the decoder refuses a longer one).
// - An addition of a word of n letters writes its entry, at most 1 + n
//   bytes (as the block's first entry too: a count of 0 and the letters),
//   and codes the entry after it afresh, if there is one: at most
//   1 + kMaxWordLength bytes in place of at least one. In all, at most
//   addition_growth(n) = 1 + n + kMaxWordLength.
// - A deletion takes away an entry of at least one byte and codes the one
//   after it afresh, at most 1 + kMaxWordLength bytes in place of at least
//   one: at most kDeletionGrowth = kMaxWordLength - 1.
// - A record that changes nothing (a word already there, or not there, a
//   block or the dictionary too full, a word before the first block) makes
//   nothing grow.
// So after any number of a list's records the dictionary is longer than it
// was by at most the sum of their bounds.
constexpr int32_t addition_growth(int32_t letters) {
  return 1 + letters + kMaxWordLength;
}
constexpr int32_t kDeletionGrowth = kMaxWordLength - 1;

// The source may stand in the image's own memory, source_gap(records)
// bytes behind its start, so that one buffer holds both and the pages of
// the second are never touched: the image, made front to back, is then at
// most as much longer than the source read so far as the records have made
// it grow, which is at most the sum of their bounds above, and so never
// reaches a byte of the source still to be read. A word's letters are
// counted as the pass reads them, up to its NUL.
int32_t source_gap(const MergeRecords& records);

// The most that source_gap gives for count records whose words have at
// most letters letters: what a buffer that holds the image and such a
// source needs beyond kMaxImageBytes.
constexpr int32_t most_source_gap(int32_t count, int32_t letters) {
  return count * addition_growth(letters);
}

// Reads the file behind handle from its first byte to the end that its
// size gives into source. A size, seek or read that fails, or a file that
// ends first, fails that operation on the source; a file longer than
// kMaxImageBytes fails as kPastReach. A read that comes up short is read
// on. The pieces are whole pages, the most a read can ask for.
constexpr uint16_t kSourceRead = 61440;
RebuildOutcome read_source(File& file, SourceBytes& source);

// Writes the whole image at the target's position, in pieces of
// kImageWrite bytes. A piece that spans parts is first gathered in the
// image's memory, over bytes already written, so that an image is written
// once. A write that fails or stores fewer bytes than asked fails the
// target's write.
constexpr uint16_t kImageWrite = 32768;
RebuildOutcome write_image(File& target, const DictionaryImage& image);

// Writes the image into the emptied target with its header last: the
// bytes behind the first header_length first, flushed, then the header
// over the zeros in front of them. Until the header is written the file
// begins with a block count of 0 (or is shorter than a header), which the
// header check refuses, so that a run cut short anywhere leaves no file
// that passes for a dictionary; the caller's flush of the target then puts
// the header on the disk. A seek, write or flush that fails fails that
// operation on the target.
RebuildOutcome write_image_header_last(File& target,
                                       const DictionaryImage& image,
                                       int32_t header_length);

// write_image_header_last for a copy: the file behind source, from its
// first byte to its end, copied into the emptied target in the same order,
// header_length being the length of the header it begins with. A seek or
// copy that fails, or a source that ends within its header, fails that
// operation.
RebuildOutcome copy_header_last(File& source, File& target,
                                int32_t header_length);


}  // namespace dorvant

#endif  // DORVANT_MERGE_DICTIONARY_IMAGE_H_
