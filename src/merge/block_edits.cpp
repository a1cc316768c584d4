#include "merge/block_edits.h"

#include <cstring>

#include "dictionary/limits.h"
#include "merge/merge_pass.h"

namespace dorvant {
namespace {

constexpr char kAdding[] = "\n  Adding %s";
constexpr char kDeleting[] = "\nDeleting %s";
constexpr char kBlockFull[] = "\n *** %s *** Block full. Word not added.";
constexpr char kBlockFullDelete[] = "\n *** %s *** Block full. Word not deleted.";
constexpr char kDictionaryFull[] =
    "\n *** %s *** Dictionary full. Word not added.";

void copy_word(char* to, const char* from) {
  size_t length = std::strlen(from);
  if (length > kMaxWordLength) length = kMaxWordLength;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

void move_to_output(Run& run, uint16_t from, uint16_t to) {
  MergeState& merge = run.merge;
  if (to <= from) return;
  std::memcpy(run.output_buffer + merge.output_fill, run.block_buffer + from,
              to - from);
  merge.output_fill = static_cast<uint16_t>(merge.output_fill + (to - from));
}

void append_to_output(Run& run, const uint8_t* bytes, uint16_t count) {
  MergeState& merge = run.merge;
  std::memcpy(run.output_buffer + merge.output_fill, bytes, count);
  merge.output_fill = static_cast<uint16_t>(merge.output_fill + count);
}

// The current entry's new coding, placed so that it ends where its old
// bytes ended; when there is not that much room in front of the end, it is
// held as the OutputBuffer's tail instead.
void place_entry(Run& run, uint32_t end, const uint8_t* bytes, uint16_t count) {
  MergeState& merge = run.merge;
  if (count <= end) {
    const uint16_t start = static_cast<uint16_t>(end - count);
    std::memcpy(run.block_buffer + start, bytes, count);
    merge.entry_position = start;
    merge.entry_held = 0;
  } else {
    append_to_output(run, bytes, count);
    merge.entry_position = static_cast<uint16_t>(end);
    merge.entry_held = 1;
  }
  merge.copy_mark = merge.entry_position;
  merge.entry_length = count;
}

// Takes the held current entry back out of the OutputBuffer, to be coded
// afresh or dropped.
void take_back_held_entry(Run& run) {
  MergeState& merge = run.merge;
  if (merge.entry_held == 0) return;
  merge.output_fill =
      static_cast<uint16_t>(merge.output_fill - merge.entry_length);
  merge.entry_held = 0;
}

int32_t new_block_length(const MergeState& merge) {
  return int32_t{merge.output_fill} + merge.block_length - merge.copy_mark;
}

// Refuses, with its message, a change that the block or the dictionary
// cannot take: a block over 15000 bytes could not be loaded again, and a
// block start past 20 segments cannot be recorded in the header (which may
// itself grow by a wrap entry for each segment).
bool refused(Run& run, int16_t record, int16_t block, int32_t change,
             const char* full_message) {
  if (change <= 0) return false;
  const char* word = run.records.words[record];
  if (new_block_length(run.merge) + change > kBufferSize) {
    say(run.console, full_message, word);
    ++run.requests_not_applied;
    return true;
  }
  const BlockIndex& index = run.index;
  if (block < index.block_count - 1) {
    const int32_t header_growth = 2 * (kMaxWraps - index.wrap_count);
    const int32_t last_start = run.merge.last_block_start +
                               run.merge.shift_before_last + change +
                               header_growth;
    if (last_start >= kMaxDictionaryReach) {
      say(run.console, kDictionaryFull, word);
      ++run.requests_not_applied;
      return true;
    }
  }
  return false;
}

void apply_change(Run& run, int16_t block, int32_t change) {
  shift_offsets_after(run.index, block, static_cast<int16_t>(change));
  if (block < run.index.block_count - 1) run.merge.shift_before_last += change;
}

}  // namespace

void insert_entry(Run& run, int16_t record, int16_t block) {
  MergeState& merge = run.merge;
  WordBuffers& words = run.words;
  const char* word = run.records.words[record];
  const int32_t old_length = merge.entry_length;
  const uint32_t end = entry_end(merge);
  uint8_t recoded[kEncodedEntrySize];
  const uint16_t recoded_length =
      encode_entry(word, words.current_word, recoded);

  if (merge.entry_position == 0 && merge.entry_held == 0) {
    // The block's new first entry: a whole word, letters only.
    const uint16_t word_length = static_cast<uint16_t>(std::strlen(word));
    const int32_t change = word_length + 1 + recoded_length - old_length;
    if (refused(run, record, block, change, kBlockFull)) return;
    say(run.console, kAdding, word);
    run.output_buffer[merge.output_fill++] = 0;
    append_to_output(run, reinterpret_cast<const uint8_t*>(word), word_length);
    place_entry(run, end, recoded, recoded_length);
    copy_word(words.previous_word, word);
    merge.first_entry_flag = 1;
    apply_change(run, block, change);
    return;
  }

  const uint16_t word_entry_length =
      encode_entry(words.previous_word, word, words.encoded_entry);
  const int32_t change = word_entry_length + recoded_length - old_length;
  if (refused(run, record, block, change, kBlockFull)) return;
  say(run.console, kAdding, word);
  if (merge.entry_held != 0) {
    take_back_held_entry(run);
  } else {
    move_to_output(run, merge.copy_mark, merge.entry_position);
    merge.copy_mark = merge.entry_position;
  }
  append_to_output(run, words.encoded_entry, word_entry_length);
  copy_word(words.previous_word, word);
  place_entry(run, end, recoded, recoded_length);
  apply_change(run, block, change);
}

void append_entry(Run& run, int16_t record, int16_t block) {
  MergeState& merge = run.merge;
  WordBuffers& words = run.words;
  const char* word = run.records.words[record];
  const uint16_t word_entry_length =
      encode_entry(words.current_word, word, words.encoded_entry);
  if (refused(run, record, block, word_entry_length, kBlockFull)) return;
  say(run.console, kAdding, word);
  move_to_output(run, merge.copy_mark, merge.block_length);
  apply_change(run, block, word_entry_length);
  merge.entry_position = merge.block_length;
  merge.copy_mark = merge.block_length;
  merge.entry_length = 0;
  merge.entry_held = 0;
  copy_word(words.previous_word, words.current_word);
  copy_word(words.current_word, word);
  append_to_output(run, words.encoded_entry, word_entry_length);
}

void delete_entry(Run& run, int16_t record, int16_t block) {
  MergeState& merge = run.merge;
  WordBuffers& words = run.words;
  const char* word = run.records.words[record];
  const int32_t deleted_length = merge.entry_length;
  const uint32_t next = entry_end(merge);

  // Nothing stands before the deleted entry in the block's new form: the
  // following entry becomes the first and must hold a whole word, and so
  // must a word added after it when none follows.
  const int32_t front = merge.entry_held != 0
                            ? merge.output_fill - deleted_length
                            : merge.output_fill + merge.entry_position -
                                  merge.copy_mark;
  const bool first = front == 0 || (merge.entry_held == 0 &&
                                    merge.entry_position == 0);
  char* reference = merge.deletion_reference;
  copy_word(reference, first ? kNoWord : words.previous_word);

  // The following entry coded afresh, worked out before anything moves so
  // that a deletion the block cannot take leaves it as it was.
  int32_t following_length = 0;
  uint16_t recoded_length = 0;
  uint8_t recoded[kEncodedEntrySize];
  char kept_previous[kPreviousWordSize];
  if (next < merge.block_length) {
    copy_word(kept_previous, words.previous_word);
    following_length = decode_block_entry(run, static_cast<uint16_t>(next));
    recoded_length = encode_entry(reference, words.current_word, recoded);
  }
  const int32_t change = recoded_length - following_length - deleted_length;
  if (refused(run, record, block, change, kBlockFullDelete)) {
    copy_word(words.current_word, words.previous_word);
    copy_word(words.previous_word, kept_previous);
    return;
  }

  say(run.console, kDeleting, word);
  if (merge.entry_held != 0) {
    take_back_held_entry(run);
  } else {
    move_to_output(run, merge.copy_mark, merge.entry_position);
  }
  if (next < merge.block_length) {
    place_entry(run, next + static_cast<uint32_t>(following_length), recoded,
                recoded_length);
  } else {
    copy_word(words.current_word, reference);
    merge.entry_position = static_cast<uint16_t>(next);
    merge.copy_mark = merge.entry_position;
    merge.entry_length = 0;
    merge.entry_held = 0;
  }
  copy_word(words.previous_word, reference);
  apply_change(run, block, change);
}

}  // namespace dorvant
