#include "merge/block_edits.h"

#include <cstring>

#include "dictionary/limits.h"
#include "platform/short_copy.h"

namespace dorvant {
namespace {

// A record's word of length letters, cut to a word's most.
void copy_word(char* to, const char* from, size_t length) {
  if (length > kMaxWordLength) length = kMaxWordLength;
  copy_short(to, from, length);
  to[length] = '\0';
}

// The walk's words (current_word, previous_word, the deletion reference)
// each end within kPreviousWordSize bytes and stand in buffers at least that
// long, so one is copied whole, without a look for its end.
void copy_walk_word(char* to, const char* from) {
  std::memcpy(to, from, kPreviousWordSize);
}

constexpr char kNoWordInFull[kPreviousWordSize] = {kNoWord[0], kNoWord[1],
                                                   kNoWord[2]};
static_assert(sizeof kNoWord == 4, "kNoWordInFull spells kNoWord");

void move_to_output(BlockEditor& editor, uint16_t from, uint16_t to) {
  MergeState& state = editor.state;
  if (to <= from) return;
  std::memcpy(editor.output_buffer + state.output_fill,
              editor.block_buffer + from, to - from);
  state.output_fill = static_cast<uint16_t>(state.output_fill + (to - from));
}

// An entry's bytes, or a word's letters: a few dozen at most, copied
// without a call.
void copy_entry(uint8_t* to, const uint8_t* from, uint16_t count) {
  copy_short(reinterpret_cast<char*>(to), reinterpret_cast<const char*>(from),
             count);
}

void append_to_output(BlockEditor& editor, const uint8_t* bytes,
                      uint16_t count) {
  MergeState& state = editor.state;
  copy_entry(editor.output_buffer + state.output_fill, bytes, count);
  state.output_fill = static_cast<uint16_t>(state.output_fill + count);
}

// The current entry's new coding, placed so that it ends where its old
// bytes ended; when there is not that much room in front of the end, it is
// held as the OutputBuffer's tail instead.
void place_entry(BlockEditor& editor, uint32_t end, const uint8_t* bytes,
                 uint16_t count) {
  MergeState& state = editor.state;
  if (count <= end) {
    const uint16_t start = static_cast<uint16_t>(end - count);
    copy_entry(editor.block_buffer + start, bytes, count);
    state.entry_position = start;
    state.entry_held = false;
  } else {
    append_to_output(editor, bytes, count);
    state.entry_position = static_cast<uint16_t>(end);
    state.entry_held = true;
  }
  state.copy_mark = state.entry_position;
  state.entry_length = count;
}

// Takes the held current entry back out of the OutputBuffer, to be coded
// afresh or dropped.
void take_back_held_entry(MergeState& state) {
  if (!state.entry_held) return;
  state.output_fill =
      static_cast<uint16_t>(state.output_fill - state.entry_length);
  state.entry_held = false;
}

// How many first letters the current entry keeps of previous_word, by its
// count; no more than the two words share. 0 when there is no entry.
int current_count(const BlockEditor& editor) {
  const MergeState& state = editor.state;
  if (state.entry_length <= 0) return 0;
  const uint8_t first =
      state.entry_held
          ? editor.output_buffer[state.output_fill - state.entry_length]
          : editor.block_buffer[state.entry_position];
  return first < kLowestLiteral ? first : 0;
}

int32_t new_block_length(const MergeState& state) {
  return int32_t{state.output_fill} + state.block_length - state.copy_mark;
}

// What a change that the block or the dictionary cannot take comes to: a
// block over 15000 bytes could not be loaded again, and a block start past
// 20 segments cannot be recorded in the header. The reach is judged on the
// growth so far, not on the pass's final total: an edit is written out
// before the later records are seen, so a refusal that a later deletion
// would have spared is the price of a pass that never goes back.
EditResult judge(const MergeState& state, int32_t change, int32_t reach_room) {
  if (change <= 0) return EditResult::kDone;
  if (new_block_length(state) + change > kBufferSize) {
    return EditResult::kBlockFull;
  }
  if (change > reach_room) return EditResult::kDictionaryFull;
  return EditResult::kDone;
}

}  // namespace

void start_block(BlockEditor& editor, uint16_t length) {
  MergeState& state = editor.state;
  state.block_length = length;
  state.entry_position = 0;
  state.entry_length = 0;
  state.output_fill = 0;
  state.copy_mark = 0;
  state.first_entry_flag = 0;
  state.entry_held = false;
  if (length == 0) {
    // An emptied block: nothing to decode, and a word added to it is coded
    // as a whole word.
    std::strcpy(editor.words.current_word, kNoWord);
    state.first_entry_flag = 1;
  }
  state.current_length =
      static_cast<int32_t>(strnlen(editor.words.current_word, kMaxWordLength));
}

namespace {

// The walk's words after entries stepped over: current_word becomes the
// entry at last (the current one), previous_word the entry before it,
// decoded afresh with anchor, the word of the entry before from (of
// anchor_length letters), standing in for the word before the first entry
// decoded. The entries from from on
// before last were stepped over as keeping kept letters or more; of them,
// decoding begins at the last that keeps the fewest (see
// fewest_kept_entry), since none before it changes the letters it keeps.
// Returns the letters of current_word, or -1 when an entry does not
// decode: the stepping has judged each one already, but a position is never
// moved by a failure's result.
int decode_stepped(BlockEditor& editor, const char* anchor, int anchor_length,
                   uint16_t from, int kept, uint16_t last) {
  WordBuffers& words = editor.words;
  std::memcpy(words.current_word, anchor, kPreviousWordSize);
  int length = anchor_length;
  const uint16_t start =
      fewest_kept_entry(editor.block_buffer, from, last, kept);
  for (uint32_t position = start; position <= last;) {
    const int32_t entry_length =
        next_entry(words, length, editor.block_buffer,
                   editor.state.block_length, static_cast<uint16_t>(position));
    if (entry_length == kMalformedEntry) return -1;
    position += static_cast<uint32_t>(entry_length);
  }
  return length;
}

}  // namespace

Located locate_word(BlockEditor& editor, const char* record_word) {
  MergeState& state = editor.state;
  WordBuffers& words = editor.words;
  if (state.first_entry_flag == 0) {
    // A block that does not decode ends the walk, so the words need not
    // be kept as they were.
    int first_letters = state.current_length;
    const int32_t first_length = next_entry(
        words, first_letters, editor.block_buffer, state.block_length, 0);
    if (first_length == kMalformedEntry) return Located::kDamaged;
    state.entry_length = first_length;
    state.first_entry_flag = 1;
    state.current_length = first_letters;
  }
  const uint8_t* block = editor.block_buffer;
  const auto* word = reinterpret_cast<const unsigned char*>(record_word);
  const auto* current =
      reinterpret_cast<const unsigned char*>(words.current_word);
  // Every word the walk meets has at most 40 letters.
  int length = state.current_length;
  // matched: how many leading letters the word shares with current_word.
  int matched = 0;
  while (word[matched] != 0 && word[matched] == current[matched]) ++matched;
  // An entry that keeps more letters than the word matched is smaller than
  // the word at the same letter, and so is every entry after it that does
  // the same, or that keeps as many and goes on with a smaller letter: the
  // walk steps over them without writing out their letters.
  // current_word keeps the last entry decoded, whose first matched letters
  // every entry stepped over shares; anchor keeps its whole word, from
  // which the words about a stop are decoded afresh.
  char anchor[kPreviousWordSize];
  int anchor_length = 0;
  uint16_t first_stepped = 0;
  int stepped_kept = 0;  // every entry stepped over keeps as many letters
  bool stepped = false;
  // previous_word is not yet the entry before the current one, which was
  // stepped over.
  bool previous_stale = false;
  for (;;) {
    if (!stepped && word[matched] <= current[matched]) {
      state.current_length = length;
      state.current_shared = matched;
      return word[matched] == current[matched] ? Located::kFound
                                               : Located::kBefore;
    }
    const uint32_t next = entry_end(state);
    if (next >= state.block_length) {
      if (stepped || previous_stale) {
        length = decode_stepped(editor, anchor, anchor_length, first_stepped,
                                stepped_kept, state.entry_position);
        if (length < 0) return Located::kDamaged;
      }
      state.current_length = length;
      return Located::kAfterLast;
    }
    const uint8_t count = block[next];
    const int shared = count <= kMaxPrefixCount ? count : 0;
    // skip_entries steps over nothing for a word that matched 38 letters.
    if (shared > matched ||
        (shared == matched && matched < kMaxPrefixCount &&
         next + 1 < state.block_length &&
         kFirstLetterOfCode.letter[block[next + 1]] < word[matched])) {
      if (!stepped) {
        std::memcpy(anchor, words.current_word, kPreviousWordSize - 1);
        anchor[length] = '\0';
        anchor_length = length;
        first_stepped = static_cast<uint16_t>(next);
        stepped_kept = matched;
        stepped = true;
      }
      uint16_t last = static_cast<uint16_t>(next);
      const int32_t end = skip_entries(
          block, state.block_length, static_cast<uint16_t>(next), matched,
          length, last, word[matched]);
      if (end == kMalformedEntry) return Located::kDamaged;
      state.entry_position = last;
      state.entry_held = false;
      state.entry_length = end - last;
      continue;
    }
    // The letters this entry keeps are the word's first ones, which
    // current_word holds whatever was stepped over.
    const uint16_t position = static_cast<uint16_t>(next);
    const int32_t entry_length =
        next_entry(words, length, block, state.block_length, position);
    if (entry_length == kMalformedEntry) return Located::kDamaged;
    int now_matched = shared;
    while (word[now_matched] != 0 &&
           word[now_matched] == current[now_matched]) {
      ++now_matched;
    }
    previous_stale = stepped;
    if (stepped && word[now_matched] <= current[now_matched]) {
      // The walk stops here: the entry before is one stepped over.
      length = decode_stepped(editor, anchor, anchor_length, first_stepped,
                              stepped_kept, position);
      if (length < 0) return Located::kDamaged;
      previous_stale = false;
    }
    stepped = false;
    state.entry_position = position;
    state.entry_held = false;
    state.entry_length = entry_length;
    matched = now_matched;
  }
}

EditOutcome insert_entry(BlockEditor& editor, std::string_view located,
                         int32_t reach_room) {
  MergeState& state = editor.state;
  WordBuffers& words = editor.words;
  const char* const word = located.data();
  const size_t length = located.size();
  const int coded_length =
      static_cast<int>(length < kMaxWordLength ? length : kMaxWordLength);
  const int current_length = state.current_length;
  // What locate_word found the word to share with the current one.
  const int shared_with_current = state.current_shared;
  const int32_t old_length = state.entry_length;
  const uint32_t end = entry_end(state);
  uint8_t recoded[kEncodedEntrySize];

  if (state.entry_position == 0 && !state.entry_held) {
    // The block's new first entry: a whole word, letters only.
    const uint16_t recoded_length = encode_entry(
        word, words.current_word, current_length, shared_with_current,
        recoded);
    const uint16_t word_length = static_cast<uint16_t>(length);
    const int32_t change = word_length + 1 + recoded_length - old_length;
    const EditResult result = judge(state, change, reach_room);
    if (result != EditResult::kDone) return {result, 0};
    editor.output_buffer[state.output_fill++] = 0;
    append_to_output(editor, reinterpret_cast<const uint8_t*>(word),
                     word_length);
    place_entry(editor, end, recoded, recoded_length);
    copy_word(words.previous_word, word, length);
    state.first_entry_flag = 1;
    return {EditResult::kDone, change};
  }

  // The word stands between the word before and the current one, so it
  // shares with the word before at least what the current one keeps of it:
  // so much is not looked at again.
  const int kept = current_count(editor);
  const uint16_t word_entry_length = encode_entry(
      words.previous_word, word, coded_length,
      kept < coded_length ? kept : coded_length, words.encoded_entry);
  const uint16_t recoded_length = encode_entry(
      word, words.current_word, current_length, shared_with_current, recoded);
  const int32_t change = word_entry_length + recoded_length - old_length;
  const EditResult result = judge(state, change, reach_room);
  if (result != EditResult::kDone) return {result, 0};
  if (state.entry_held) {
    take_back_held_entry(state);
  } else {
    move_to_output(editor, state.copy_mark, state.entry_position);
    state.copy_mark = state.entry_position;
  }
  append_to_output(editor, words.encoded_entry, word_entry_length);
  copy_word(words.previous_word, word, length);
  place_entry(editor, end, recoded, recoded_length);
  return {EditResult::kDone, change};
}

EditOutcome append_entry(BlockEditor& editor, std::string_view located,
                         int32_t reach_room) {
  MergeState& state = editor.state;
  WordBuffers& words = editor.words;
  const char* const word = located.data();
  const size_t length = located.size();
  const int coded_length =
      static_cast<int>(length < kMaxWordLength ? length : kMaxWordLength);
  const uint16_t word_entry_length = encode_entry(
      words.current_word, word, coded_length, 0, words.encoded_entry);
  const EditResult result = judge(state, word_entry_length, reach_room);
  if (result != EditResult::kDone) return {result, 0};
  move_to_output(editor, state.copy_mark, state.block_length);
  state.entry_position = state.block_length;
  state.copy_mark = state.block_length;
  state.entry_length = 0;
  state.entry_held = false;
  copy_walk_word(words.previous_word, words.current_word);
  copy_word(words.current_word, word, length);
  state.current_length = coded_length;
  append_to_output(editor, words.encoded_entry, word_entry_length);
  return {EditResult::kDone, word_entry_length};
}

EditOutcome delete_entry(BlockEditor& editor, int32_t reach_room) {
  MergeState& state = editor.state;
  WordBuffers& words = editor.words;
  const int32_t deleted_length = state.entry_length;
  const uint32_t next = entry_end(state);

  // The deletion reference is the word before the deleted entry in the
  // block's new form, against which the following entry is coded. When the
  // deleted entry stood at position 0 of the BlockBuffer and an entry
  // follows, it is "???" and the following entry becomes a whole word:
  // that is so for the block's first entry, which must be whole, and also
  // for an entry that an insertion in front of it left at position 0. When
  // no entry follows, a word added next is coded after the word before the
  // deleted one, unless nothing stands before it in the new form.
  const bool follows = next < state.block_length;
  const int32_t front = state.entry_held
                            ? state.output_fill - deleted_length
                            : state.output_fill + state.entry_position -
                                  state.copy_mark;
  const bool at_position_0 = !state.entry_held && state.entry_position == 0;
  const bool whole = front == 0 || (follows && at_position_0);
  const int deleted_kept = current_count(editor);
  char* reference = state.deletion_reference;
  copy_walk_word(reference, whole ? kNoWordInFull : words.previous_word);

  // The following entry coded afresh, worked out before anything moves so
  // that a deletion the block cannot take leaves it as it was.
  int32_t following_length = 0;
  uint16_t recoded_length = 0;
  uint8_t recoded[kEncodedEntrySize];
  char kept_previous[kPreviousWordSize];
  int following_letters = state.current_length;
  if (follows) {
    copy_walk_word(kept_previous, words.previous_word);
    // A following entry that does not decode ends the walk: the words are
    // not needed again.
    int& length = following_letters;
    const uint8_t count = editor.block_buffer[next];
    const int following_kept = count < kLowestLiteral ? count : 0;
    following_length =
        next_entry(words, length, editor.block_buffer, state.block_length,
                   static_cast<uint16_t>(next));
    if (following_length == kMalformedEntry) return {EditResult::kDamaged, 0};
    // The word before the deleted one and the one after it share at least
    // what each shares with the deleted one.
    const int shared = whole                          ? 0
                       : deleted_kept < following_kept ? deleted_kept
                                                       : following_kept;
    recoded_length = encode_entry(reference, words.current_word, length,
                                  shared, recoded);
  }
  const int32_t change = recoded_length - following_length - deleted_length;
  const EditResult result = judge(state, change, reach_room);
  if (result != EditResult::kDone) {
    if (follows) {
      copy_walk_word(words.current_word, words.previous_word);
      copy_walk_word(words.previous_word, kept_previous);
    }
    return {result, 0};
  }

  if (state.entry_held) {
    take_back_held_entry(state);
  } else {
    move_to_output(editor, state.copy_mark, state.entry_position);
  }
  if (follows) {
    place_entry(editor, next + static_cast<uint32_t>(following_length),
                recoded, recoded_length);
    state.current_length = following_letters;
  } else {
    copy_walk_word(words.current_word, reference);
    state.current_length =
        static_cast<int32_t>(strnlen(reference, kMaxWordLength));
    state.entry_position = static_cast<uint16_t>(next);
    state.copy_mark = state.entry_position;
    state.entry_length = 0;
    state.entry_held = false;
  }
  copy_walk_word(words.previous_word, reference);
  return {EditResult::kDone, change};
}

RecordEdit edit_record(BlockEditor& editor, char letter, std::string_view word,
                       int32_t reach_room) {
  const bool adding = letter == 'A';
  const Located found = locate_word(editor, word.data());
  if (found == Located::kDamaged) return {Disposition::kAdded, true, 0};
  if (found == Located::kFound && adding) {
    return {Disposition::kAlreadyPresent, false, 0};
  }
  if (found != Located::kFound && !adding) {
    return {Disposition::kNotInDictionary, false, 0};
  }

  EditOutcome edit;
  if (!adding) {
    edit = delete_entry(editor, reach_room);
  } else if (found == Located::kBefore) {
    edit = insert_entry(editor, word, reach_room);
  } else {
    edit = append_entry(editor, word, reach_room);
  }
  switch (edit.result) {
    case EditResult::kDone:
      return {adding ? Disposition::kAdded : Disposition::kDeleted, false,
              edit.change};
    case EditResult::kBlockFull:
      return {adding ? Disposition::kBlockFullNotAdded
                     : Disposition::kBlockFullNotDeleted,
              false, 0};
    case EditResult::kDictionaryFull:
      return {adding ? Disposition::kDictionaryFullNotAdded
                     : Disposition::kDictionaryFullNotDeleted,
              false, 0};
    case EditResult::kDamaged:
      break;
  }
  return {Disposition::kDeleted, true, 0};
}

}  // namespace dorvant
