#include "merge/merge_pass.h"

#include <cstring>

#include "dictionary/limits.h"
#include "merge/block_edits.h"

namespace dorvant {
namespace {

constexpr char kAlreadyPresent[] = "\n *** %s *** Word already in dictionary";
constexpr char kNotPresent[] = "\n *** %s *** not in dictionary. Cannot delete.";
constexpr char kBeforeFirstBlock[] =
    "\n *** %s *** comes before the first block of the dictionary. "
    "Record skipped.";

int32_t source_position(Run& run) {
  int32_t position = run.platform.seek(run.files.source, 0, SeekFrom::kCurrent);
  if (position < 0) end_with_rebuild_failure(run);
  return position;
}

// Reads exactly count bytes into the start of the BlockBuffer. A read that
// comes up short ends the run before any of its bytes is written.
void read_into_block_buffer(Run& run, uint16_t count) {
  if (count == 0) return;
  if (run.platform.read(run.files.source, run.block_buffer, count) != count) {
    end_with_rebuild_failure(run);
  }
}

void write_to_target(Run& run, const uint8_t* bytes, uint16_t count) {
  if (count == 0) return;
  if (run.platform.write(run.files.target, bytes, count) != count) {
    end_with_rebuild_failure(run);
  }
}

// Copies the untouched bytes from the input position up to position.
void copy_untouched(Run& run, int32_t position) {
  MergeState& merge = run.merge;
  int32_t left = position - merge.input_position;
  while (left > 0) {
    uint16_t chunk = left > kBufferSize ? kBufferSize : static_cast<uint16_t>(left);
    read_into_block_buffer(run, chunk);
    write_to_target(run, run.block_buffer, chunk);
    left -= chunk;
  }
  merge.input_position = position;
}

// Loads block whole into the BlockBuffer. Every block but the last ends
// where the next begins (the 16-bit difference of their offsets, which also
// holds for a next block that begins at a multiple of 65536); the last runs
// to the end of the source.
void load_block(Run& run, int16_t block, int32_t position) {
  MergeState& merge = run.merge;
  const BlockIndex& index = run.index;
  int32_t length;
  if (block == index.block_count - 1) {
    length = merge.source_size - position;
  } else {
    length = static_cast<uint16_t>(index.stored_offsets[block + 1] -
                                   index.stored_offsets[block]);
  }
  // The pass only moves forward, and a block must fit the BlockBuffer.
  if (position != merge.input_position || length < 0 || length > kBufferSize) {
    end_with_rebuild_failure(run);
  }
  merge.block_length = static_cast<uint16_t>(length);
  read_into_block_buffer(run, merge.block_length);
  merge.current_block = block;
  merge.input_position = position + merge.block_length;
  merge.entry_position = 0;
  merge.entry_length = 0;
  merge.output_fill = 0;
  merge.copy_mark = 0;
  merge.first_entry_flag = 0;
  merge.entry_held = 0;
  if (merge.block_length == 0) {
    // An emptied block: nothing to decode, and a word added to it is coded
    // as a whole word.
    std::strcpy(run.words.current_word, kNoWord);
    merge.first_entry_flag = 1;
  }
}

}  // namespace

int32_t decode_block_entry(Run& run, uint16_t position) {
  int32_t length = decode_entry(run.words, run.block_buffer,
                                run.merge.block_length, position);
  if (length == kMalformedEntry) end_with_damaged_block(run, position);
  return length;
}

int16_t locate_word(Run& run, int16_t record) {
  MergeState& merge = run.merge;
  if (merge.first_entry_flag == 0) {
    merge.entry_length = decode_block_entry(run, 0);
    merge.first_entry_flag = 1;
  }
  const auto* word =
      reinterpret_cast<const unsigned char*>(run.records.words[record]);
  const auto* current =
      reinterpret_cast<const unsigned char*>(run.words.current_word);
  // Every word the walk meets has at most 40 letters.
  int current_length = static_cast<int>(
      strnlen(run.words.current_word, kMaxWordLength));
  // matched: how many leading letters the word shares with current_word.
  int matched = 0;
  while (word[matched] != 0 && word[matched] == current[matched]) ++matched;
  for (;;) {
    if (word[matched] == current[matched]) return 0;
    if (word[matched] < current[matched]) return 1;
    uint32_t next = entry_end(merge);
    if (next >= merge.block_length) return -1;
    merge.entry_position = static_cast<uint16_t>(next);
    merge.entry_held = 0;
    const uint8_t count = run.block_buffer[next];
    const int shared = count <= kMaxPrefixCount ? count : 0;
    merge.entry_length = next_entry(run.words, current_length, run.block_buffer,
                                    merge.block_length, merge.entry_position);
    if (merge.entry_length == kMalformedEntry) {
      end_with_damaged_block(run, merge.entry_position);
    }
    // An entry that keeps more letters than the word matched is smaller
    // than the word at the same letter: nothing to compare.
    if (shared > matched) continue;
    matched = shared;
    while (word[matched] != 0 && word[matched] == current[matched]) ++matched;
  }
}

void flush_block(Run& run) {
  MergeState& merge = run.merge;
  const uint16_t rest =
      merge.copy_mark < merge.block_length
          ? static_cast<uint16_t>(merge.block_length - merge.copy_mark)
          : uint16_t{0};
  // The block's new form is never longer than the OutputBuffer (the edits
  // refuse what would pass it), so an edited block goes out in one write.
  if (merge.output_fill > 0 && rest > 0 &&
      merge.output_fill + rest <= kBufferSize) {
    std::memcpy(run.output_buffer + merge.output_fill,
                run.block_buffer + merge.copy_mark, rest);
    write_to_target(run, run.output_buffer,
                    static_cast<uint16_t>(merge.output_fill + rest));
  } else {
    write_to_target(run, run.output_buffer, merge.output_fill);
    write_to_target(run, run.block_buffer + merge.copy_mark, rest);
  }
  merge.output_fill = 0;
  merge.copy_mark = 0;
  merge.entry_held = 0;
}

void merge_pass(Run& run) {
  BlockIndex& index = run.index;
  MergeState& merge = run.merge;
  begin_offset_edits(index);
  run.words.previous_word[0] = '\0';
  run.words.current_word[0] = '\0';
  merge = MergeState{};
  merge.current_block = kNoBlock;
  merge.source_size = run.platform.size(run.files.source);
  if (merge.source_size < 0) end_with_rebuild_failure(run);
  merge.last_block_start =
      block_position(index, static_cast<int16_t>(index.block_count - 1));
  merge.input_position = source_position(run);

  for (int16_t i = 0; i < run.records.count; ++i) {
    const char* word = run.records.words[i];
    const int16_t block =
        find_block(index, static_cast<uint16_t>(run.records.keys[i]));
    if (block < 0) {
      say(run.console, kBeforeFirstBlock, word);
      continue;
    }
    // Records come in ascending order; the pass cannot go back.
    if (merge.current_block != kNoBlock && block < merge.current_block) {
      end_with_rebuild_failure(run);
    }
    const int32_t position = block_position(index, block);
    if (merge.current_block < block) flush_block(run);
    if (position > merge.input_position) copy_untouched(run, position);
    if (merge.current_block != block) load_block(run, block, position);

    const int16_t found = locate_word(run, i);
    const bool adding = run.records.letters[i] == 'A';
    if (found == 0) {
      if (adding) {
        say(run.console, kAlreadyPresent, word);
      } else {
        delete_entry(run, i, block);
      }
    } else if (!adding) {
      say(run.console, kNotPresent, word);
    } else if (found == 1) {
      insert_entry(run, i, block);
    } else {
      append_entry(run, i, block);
    }
  }
  flush_block(run);
}

}  // namespace dorvant
