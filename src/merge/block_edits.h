// The block editor: the walk through a loaded block and its three edits, a
// word added before the current entry (insert_entry), after the block's
// last entry (append_entry), and the current entry deleted (delete_entry).
//
// The editor reads and writes no file and prints nothing. It works on the
// block's bytes in the BlockBuffer and builds the block's new front part in
// the OutputBuffer; the block's new form is always the first output_fill
// bytes of the OutputBuffer followed by the BlockBuffer from copy_mark to
// block_length (see merge_state.h). Each edit codes the entry after the
// change afresh and returns what it did and by how much the block grew; the
// merge pass moves the later blocks' offsets by that change, reports the
// record and writes the block out.
//
// An edit that would make the block longer than 15000 bytes, or grow it by
// more than reach_room, is refused and leaves the block and the walk as
// they were. reach_room is judged at each edit against the growth so far:
// a deletion later in the same pass may free room, but the pass cannot
// know that yet, and an edit once applied cannot be taken back.
#ifndef DORVANT_MERGE_BLOCK_EDITS_H_
#define DORVANT_MERGE_BLOCK_EDITS_H_

#include <cstdint>
#include <limits>
#include <string_view>

#include "dictionary/entry_coding.h"
#include "merge/merge_state.h"
#include "merge/record_report.h"

namespace dorvant {

// The loaded block and what its edits work with.
struct BlockEditor {
  uint8_t* block_buffer;   // the block as loaded, 15000 bytes
  uint8_t* output_buffer;  // the block's new front part, 15000 bytes
  MergeState& state;
  WordBuffers& words;
};

// reach_room for a block whose growth moves no other block's start.
constexpr int32_t kNoReachLimit = std::numeric_limits<int32_t>::max();

// Starts the walk of a block of length bytes that stands in the BlockBuffer.
// current_word keeps the word last met before the block; an empty block
// takes its first word as a whole word.
void start_block(BlockEditor& editor, uint16_t length);

// Where the walk stopped for a word.
enum class Located : uint8_t {
  kFound,      // the current entry holds the word
  kBefore,     // the word comes before the current entry
  kAfterLast,  // the word comes after the block's last entry
  kDamaged,    // an entry on the way is outside the format
};

// Walks forward from the current entry to the first entry whose word is
// not smaller than word. After kAfterLast the walk stays on the last entry.
Located locate_word(BlockEditor& editor, const char* word);

enum class EditResult : uint8_t {
  kDone,
  kBlockFull,       // the block would pass 15000 bytes
  kDictionaryFull,  // the growth would pass reach_room
  kDamaged,         // the entry after a deleted one is outside the format;
                    // the block is as it was, the walk is over
};

struct EditOutcome {
  EditResult result = EditResult::kDone;
  int32_t change = 0;  // bytes the block grew by (negative: shrank); 0 unless kDone
};

// The edits, at the entry where locate_word stopped: insert_entry after
// kBefore, append_entry after kAfterLast, delete_entry after kFound. word:
// the word located, NUL-terminated behind its letters.
EditOutcome insert_entry(BlockEditor& editor, std::string_view word,
                         int32_t reach_room);
EditOutcome append_entry(BlockEditor& editor, std::string_view word,
                         int32_t reach_room);
EditOutcome delete_entry(BlockEditor& editor, int32_t reach_room);

struct RecordEdit {
  Disposition disposition = Disposition::kAdded;
  bool damaged = false;  // the block is outside the format; nothing reported
  int32_t change = 0;    // as EditOutcome::change
};

// One record, letter 'A' or 'D' and word in stored form (NUL-terminated
// behind its letters): the walk to its place and the edit it asks for, or
// the reason it is not made.
RecordEdit edit_record(BlockEditor& editor, char letter, std::string_view word,
                       int32_t reach_room);

}  // namespace dorvant

#endif  // DORVANT_MERGE_BLOCK_EDITS_H_
