#include "merge/merge_pass.h"

#include <cstring>
#include <string_view>

#include "dictionary/limits.h"
#include "dictionary/header_io.h"
#include "merge/block_edits.h"
#include "merge/rebuild_finish.h"

namespace dorvant {
namespace {

// A source that ends before the bytes its header places there: as a read
// of the file would have come up short.
RebuildOutcome source_ended() {
  return file_failure(RebuildFile::kSource,
                      Status::unnamed(Operation::kRead,
                                      "fewer bytes than asked for"));
}

// Where the source lies in the target's memory (behind the room that
// source_gap gives): how far behind its start; -1 for a source apart.
int64_t source_offset(const MergeContext& merge) {
  const auto source = reinterpret_cast<uintptr_t>(merge.source);
  const auto start = reinterpret_cast<uintptr_t>(merge.target.bytes);
  if (source >= start && source - start < kMaxImageBytes) {
    return static_cast<int64_t>(source - start);
  }
  return -1;
}

// Appends count bytes to the target, the source being read up to byte
// consumed. Where the source lies inside the target's memory, the image
// never reaches a byte of the source that is still to be read.
RebuildOutcome write_to_target(MergeContext& merge, const uint8_t* bytes,
                               int32_t count, int32_t consumed) {
  const int64_t offset = source_offset(merge);
  if (offset >= 0 && count > offset + consumed - merge.target.fill) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  if (!append_to_image(merge.target, bytes, count)) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  return {};
}

// The untouched bytes in front of the first block that a record reaches
// stay where the source has them, all but the last source_offset of them:
// those are moved into the room in front of the source, so that the blocks
// made from there on stand that far in front of the bytes still to be read,
// as they would had every byte been copied.
RebuildOutcome keep_prefix(MergeContext& merge, int32_t position) {
  DictionaryImage& target = merge.target;
  MergeState& state = merge.state;
  const int32_t kept = target.kept_prefix;
  if (!refer_to_in_image(target, merge.source + state.input_position,
                         kept - state.input_position)) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  target.fill = 0;
  if (!append_to_image(target, merge.source + kept, position - kept)) {
    return rebuild_fault(RebuildFault::kPastReach);
  }
  target.fill = position;
  state.input_position = position;
  return {};
}

// Copies the untouched bytes from the input position up to position; a
// source that ends first fails as its read would have.
RebuildOutcome copy_untouched(MergeContext& merge, int32_t position) {
  MergeState& state = merge.state;
  if (position > merge.source_size) return source_ended();
  if (state.current_block == kNoBlock &&
      merge.target.kept_prefix > state.input_position &&
      merge.target.kept_prefix < position) {
    return keep_prefix(merge, position);
  }
  const int32_t count = position - state.input_position;
  if (count > 0) {
    RebuildOutcome outcome =
        write_to_target(merge, merge.source + state.input_position, count,
                        position);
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
  if (length > merge.source_size - position) return source_ended();
  state.block_length = static_cast<uint16_t>(length);
  std::memcpy(merge.block_buffer, merge.source + position, state.block_length);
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
  const uint16_t fill = state.output_fill;
  const uint16_t mark = state.copy_mark;
  state.output_fill = 0;
  state.copy_mark = 0;
  state.entry_held = false;
  // The block's new form is never longer than the OutputBuffer (the edits
  // refuse what would pass it), so an edited block goes out in one write.
  if (fill > 0 && rest > 0 && fill + rest <= kBufferSize) {
    std::memcpy(merge.output_buffer + fill, merge.block_buffer + mark, rest);
    return write_to_target(merge, merge.output_buffer, fill + rest,
                           state.input_position);
  }
  RebuildOutcome written =
      write_to_target(merge, merge.output_buffer, fill, state.input_position);
  if (!written.ok()) return written;
  return write_to_target(merge, merge.block_buffer + mark, rest,
                         state.input_position);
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
bool apply_record(MergeContext& merge, int16_t record, int16_t block,
                  OffsetShifts& offsets) {
  const std::string_view word = merge.records.word(record);
  BlockEditor editor{merge.block_buffer, merge.output_buffer, merge.state,
                     merge.words};
  const RecordEdit edit = edit_record(editor, merge.records.letters[record],
                                      word, reach_room(merge, block));
  if (edit.damaged) return false;
  merge.reporter.report(edit.disposition, word);
  if (edit.change != 0) {
    offsets.shift_after(block, static_cast<int16_t>(edit.change));
    if (block < merge.index.block_count - 1) {
      merge.state.shift_before_last += edit.change;
    }
  }
  return true;
}

// Where the first block that a record reaches begins; -1 when none does.
int32_t first_reached(const MergeContext& merge) {
  const MergeRecords& records = merge.records;
  for (int16_t i = 0; i < records.count; ++i) {
    const int16_t block =
        find_block(merge.index, static_cast<uint16_t>(records.keys[i]));
    if (block >= 0) return block_position(merge.index, block);
  }
  return -1;
}

// Writes out the loaded block, if any, copies the untouched bytes up to
// block and loads it: the pass's step to a record in another block.
RebuildOutcome enter_block(MergeContext& merge, int16_t block) {
  MergeState& state = merge.state;
  // Records come in ascending order; the pass cannot go back.
  if (state.current_block != kNoBlock && block < state.current_block) {
    return rebuild_fault(RebuildFault::kRecordsOutOfOrder);
  }
  const int32_t position = block_position(merge.index, block);
  // Each step's outcome is made where it is returned, so that none is
  // moved on the way (its Status holds strings).
  if (state.current_block < block) {
    RebuildOutcome flushed = flush_block(merge);
    if (!flushed.ok()) return flushed;
  }
  if (position > state.input_position) {
    RebuildOutcome copied = copy_untouched(merge, position);
    if (!copied.ok()) return copied;
  }
  return load_block(merge, block, position);
}

}  // namespace

RebuildOutcome start_merge(MergeContext& merge) {
  BlockIndex& index = merge.index;
  if (merge.source_size < 0 ||
      decode_header_part(merge.source, static_cast<size_t>(merge.source_size),
                         index) != HeaderRead::kWhole) {
    return source_ended();
  }
  wrap_table_to_block_numbers(index);
  // Where the source lies in the image's memory, the untouched bytes in
  // front of the first block that a record reaches stay where they are,
  // the placeholder over the source's own header, when they are far enough
  // from the source's start that the writing's pieces gathered in front of
  // them never reach the header or the bytes moved (keep_prefix). A
  // source apart is copied whole, so that the image holds its own bytes.
  const int64_t offset = source_offset(merge);
  const int32_t first = first_reached(merge);
  int32_t kept = 0;
  if (offset >= 0 && first < 0) {
    kept = merge.source_size;
  } else if (offset >= 0 &&
             first - 2 * offset >= kImageWrite + kMaxHeaderBytes) {
    kept = static_cast<int32_t>(first - offset);
  }
  start_image(merge.target, index, kept > 0 ? static_cast<int32_t>(offset) : 0);
  merge.target.kept_prefix = kept;
  merge.state = MergeState{};
  merge.state.input_position =
      kHeaderFixedBytes + 4 * index.block_count + 2 * index.wrap_count;
  return {};
}

RebuildOutcome merge_pass(MergeContext& merge) {
  BlockIndex& index = merge.index;
  MergeState& state = merge.state;
  begin_offset_edits(index);
  merge.words.previous_word[0] = '\0';
  merge.words.current_word[0] = '\0';
  const int32_t header_end = state.input_position;
  state = MergeState{};
  state.current_block = kNoBlock;
  state.source_size = merge.source_size;
  state.last_block_start =
      block_position(index, static_cast<int16_t>(index.block_count - 1));
  state.input_position = header_end;

  const MergeRecords& records = merge.records;
  BlockFinder blocks(index);
  // The offsets are read only once the pass is over (commit_offsets).
  OffsetShifts offsets(index);
  for (int16_t i = 0; i < records.count; ++i) {
    const int16_t block = blocks.find(static_cast<uint16_t>(records.keys[i]));
    if (block < 0) {
      merge.reporter.report(Disposition::kBeforeFirstBlock, records.word(i));
      continue;
    }
    if (block != state.current_block) {
      RebuildOutcome outcome = enter_block(merge, block);
      if (!outcome.ok()) return outcome;
    }
    if (!apply_record(merge, i, block, offsets)) return damaged_block(block);
  }
  offsets.finish();
  return flush_block(merge);
}

RebuildOutcome copy_rest(MergeContext& merge) {
  const int32_t from = merge.state.input_position;
  if (from >= merge.source_size) return {};
  const int32_t count = merge.source_size - from;
  // Behind the last edited block, the source stays where it is.
  if (source_offset(merge) >= 0) {
    if (!refer_to_in_image(merge.target, merge.source + from, count)) {
      return rebuild_fault(RebuildFault::kPastReach);
    }
    return {};
  }
  return write_to_target(merge, merge.source + from, count, merge.source_size);
}

int64_t merge_work(const MergeContext& merge, int64_t enough) {
  // Fitted to callgrind's counts of merge_into_image in a Release build,
  // 500 records in one block and spread over the 20k, 100k and largest
  // dictionaries (0.52 to 3.8 million instructions): each within a third.
  // A record's edit and the walk to it cost some 1,000 instructions in one
  // block, more where the records lie far apart; the walk itself 3 to 10 a
  // byte, the less the longer it runs.
  constexpr int64_t kPerByteWalked = 4;
  constexpr int64_t kPerRecord = 1350;
  constexpr int64_t kBytesCopiedPerInstruction = 16;
  const int64_t edits = kPerRecord * merge.records.count;
  if (edits >= enough) return edits;
  // The header goes where start_merge decodes it again: no index of its
  // own on the stack of the thread that decides.
  BlockIndex& index = merge.index;
  if (merge.source_size < 0 ||
      decode_header_part(merge.source, static_cast<size_t>(merge.source_size),
                         index) != HeaderRead::kWhole) {
    return 0;
  }
  // Where block b begins: offsets run up within a segment, and a step down
  // begins the next. The records reach their blocks in order, so one walk
  // from the front serves them all.
  int16_t walked_to = 0;
  int32_t segment = 0;
  const auto start_of = [&](int16_t b) {
    if (b < walked_to) {
      walked_to = 0;
      segment = 0;
    }
    for (; walked_to < b; ++walked_to) {
      if (index.stored_offsets[walked_to + 1] < index.stored_offsets[walked_to]) {
        ++segment;
      }
    }
    return segment * kSegmentSize + index.stored_offsets[b];
  };
  int64_t walked = 0;
  int16_t last = -1;
  int32_t first_start = -1, last_end = -1;
  BlockFinder blocks(index);
  for (int16_t i = 0;
       i < merge.records.count && edits + kPerByteWalked * walked < enough;
       ++i) {
    const int16_t block =
        blocks.find(static_cast<uint16_t>(merge.records.keys[i]));
    if (block < 0 || block == last) continue;
    last = block;
    const int32_t start = start_of(block);
    const int32_t end =
        block + 1 < index.block_count
            ? start_of(static_cast<int16_t>(block + 1))
            : merge.source_size;
    if (end > start) walked += end - start;
    if (first_start < 0) first_start = start;
    last_end = end;
  }
  // The untouched bytes in front of the first block reached and behind the
  // last stay where they are; those between are copied.
  const int64_t copied = last_end > first_start ? last_end - first_start : 0;
  return edits + kPerByteWalked * walked + copied / kBytesCopiedPerInstruction;
}

RebuildOutcome merge_into_image(MergeContext& merge) {
  RebuildOutcome outcome = start_merge(merge);
  if (outcome.ok()) outcome = merge_pass(merge);
  if (outcome.ok()) outcome = copy_rest(merge);
  if (outcome.ok()) outcome = finish_rebuild(merge.target, merge.index);
  return outcome;
}

}  // namespace dorvant
