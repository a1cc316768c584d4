#include "merge/merge_pass.h"

#include <cstring>

#include "dictionary/limits.h"
#include "merge/block_edits.h"

namespace dorvant {
namespace {

RebuildOutcome source_failure(Platform& platform, Operation operation) {
  return file_failure(RebuildFile::kSource,
                      Status::failed(platform, operation, ""));
}

// Reads exactly count bytes into the start of the BlockBuffer. A read that
// comes up short stops the pass before any of its bytes is written.
RebuildOutcome read_into_block_buffer(MergeContext& merge, uint16_t count) {
  if (count == 0) return {};
  const int32_t got = merge.platform.read(merge.source, merge.block_buffer, count);
  if (got < 0) return source_failure(merge.platform, Operation::kRead);
  if (got != count) {
    return file_failure(RebuildFile::kSource,
                        Status::ended_early(merge.platform, "", got, count));
  }
  return {};
}

RebuildOutcome write_to_target(MergeContext& merge, const uint8_t* bytes,
                               uint16_t count) {
  if (!append_to_image(merge.target, bytes, count)) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  return {};
}

// Copies the untouched bytes from the input position up to position.
RebuildOutcome copy_untouched(MergeContext& merge, int32_t position) {
  MergeState& state = merge.state;
  const int32_t count = position - state.input_position;
  if (count > 0) {
    RebuildOutcome outcome =
        read_into_image(merge.platform, merge.source, merge.target, count);
    if (!outcome.ok()) return outcome;
  }
  state.input_position = position;
  return {};
}

// Loads block whole into the BlockBuffer. Every block but the last ends
// where the next begins (the 16-bit difference of their offsets, which also
// holds for a next block that begins at a multiple of 65536); the last runs
// to the end of the source.
RebuildOutcome load_block(MergeContext& merge, int16_t block,
                          int32_t position) {
  MergeState& state = merge.state;
  const BlockIndex& index = merge.index;
  int32_t length;
  if (block == index.block_count - 1) {
    length = state.source_size - position;
  } else {
    length = static_cast<uint16_t>(index.stored_offsets[block + 1] -
                                   index.stored_offsets[block]);
  }
  // The pass only moves forward, and a block must fit the BlockBuffer.
  if (position != state.input_position || length < 0 || length > kBufferSize) {
    return damaged_block(block);
  }
  state.block_length = static_cast<uint16_t>(length);
  RebuildOutcome outcome = read_into_block_buffer(merge, state.block_length);
  if (!outcome.ok()) return outcome;
  state.current_block = block;
  state.input_position = position + state.block_length;
  BlockEditor editor{merge.block_buffer, merge.output_buffer, state,
                     merge.words};
  start_block(editor, state.block_length);
  return {};
}

// Writes the current block's new form to the target.
RebuildOutcome flush_block(MergeContext& merge) {
  MergeState& state = merge.state;
  const uint16_t rest =
      state.copy_mark < state.block_length
          ? static_cast<uint16_t>(state.block_length - state.copy_mark)
          : uint16_t{0};
  RebuildOutcome outcome;
  // The block's new form is never longer than the OutputBuffer (the edits
  // refuse what would pass it), so an edited block goes out in one write.
  if (state.output_fill > 0 && rest > 0 &&
      state.output_fill + rest <= kBufferSize) {
    std::memcpy(merge.output_buffer + state.output_fill,
                merge.block_buffer + state.copy_mark, rest);
    outcome = write_to_target(merge, merge.output_buffer,
                              static_cast<uint16_t>(state.output_fill + rest));
  } else {
    outcome = write_to_target(merge, merge.output_buffer, state.output_fill);
    if (outcome.ok()) {
      outcome =
          write_to_target(merge, merge.block_buffer + state.copy_mark, rest);
    }
  }
  state.output_fill = 0;
  state.copy_mark = 0;
  state.entry_held = false;
  return outcome;
}

// How many bytes block may still grow before the dictionary's last block
// would begin past the format's reach. The header may itself grow by a wrap
// entry for each segment still unused.
int32_t reach_room(const MergeContext& merge, int16_t block) {
  const BlockIndex& index = merge.index;
  if (block >= index.block_count - 1) return kNoReachLimit;
  const int32_t header_growth = 2 * (kMaxWraps - index.wrap_count);
  return kMaxDictionaryReach - 1 -
         (merge.state.last_block_start + merge.state.shift_before_last +
          header_growth);
}

// Applies one record to the loaded block; false when the block is damaged.
bool apply_record(MergeContext& merge, int16_t record, int16_t block) {
  const char* word = merge.records.word(record);
  BlockEditor editor{merge.block_buffer, merge.output_buffer, merge.state,
                     merge.words};
  const RecordEdit edit = edit_record(editor, merge.records.letters[record],
                                      word, reach_room(merge, block));
  if (edit.damaged) return false;
  merge.reporter.report(edit.disposition, word);
  if (edit.change != 0) {
    shift_offsets_after(merge.index, block, static_cast<int16_t>(edit.change));
    if (block < merge.index.block_count - 1) {
      merge.state.shift_before_last += edit.change;
    }
  }
  return true;
}

}  // namespace

RebuildOutcome merge_pass(MergeContext& merge) {
  BlockIndex& index = merge.index;
  MergeState& state = merge.state;
  begin_offset_edits(index);
  merge.words.previous_word[0] = '\0';
  merge.words.current_word[0] = '\0';
  state = MergeState{};
  state.current_block = kNoBlock;
  state.source_size = merge.platform.size(merge.source);
  if (state.source_size < 0) {
    return source_failure(merge.platform, Operation::kSize);
  }
  state.last_block_start =
      block_position(index, static_cast<int16_t>(index.block_count - 1));
  state.input_position =
      merge.platform.seek(merge.source, 0, SeekFrom::kCurrent);
  if (state.input_position < 0) {
    return source_failure(merge.platform, Operation::kSeek);
  }

  const MergeRecords& records = merge.records;
  for (int16_t i = 0; i < records.count; ++i) {
    const int16_t block =
        find_block(index, static_cast<uint16_t>(records.keys[i]));
    if (block < 0) {
      merge.reporter.report(Disposition::kBeforeFirstBlock, records.word(i));
      continue;
    }
    // Records come in ascending order; the pass cannot go back.
    if (state.current_block != kNoBlock && block < state.current_block) {
      return rebuild_fault(RebuildFault::kRecordsOutOfOrder);
    }
    const int32_t position = block_position(index, block);
    RebuildOutcome outcome;
    if (state.current_block < block) outcome = flush_block(merge);
    if (outcome.ok() && position > state.input_position) {
      outcome = copy_untouched(merge, position);
    }
    if (outcome.ok() && state.current_block != block) {
      outcome = load_block(merge, block, position);
    }
    if (!outcome.ok()) return outcome;
    if (!apply_record(merge, i, block)) return damaged_block(block);
  }
  return flush_block(merge);
}

RebuildOutcome copy_rest(MergeContext& merge) {
  const int32_t position =
      merge.platform.seek(merge.source, 0, SeekFrom::kCurrent);
  if (position < 0) return source_failure(merge.platform, Operation::kSeek);
  const int32_t end = merge.platform.size(merge.source);
  if (end < 0) return source_failure(merge.platform, Operation::kSize);
  if (end <= position) return {};
  return read_into_image(merge.platform, merge.source, merge.target,
                         end - position);
}

}  // namespace dorvant
