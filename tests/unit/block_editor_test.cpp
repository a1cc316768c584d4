// The block editor on its own: a block's bytes and a row of records in, the
// block's new bytes and each record's disposition out, no file involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/limits.h"
#include "merge/block_edits.h"
#include "run/record_messages.h"
#include "support/dictionary_image.h"
#include "support/script_console.h"
#include "support/temp_dir.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

struct Record {
  char letter;
  std::string word;
};

struct Edited {
  std::string block;     // the block's new form
  std::string messages;  // the dispositions as the run reports them
  int32_t change = 0;    // the sum of the changes the edits returned
  bool damaged = false;
};

// Loads bytes as a block, applies the records in order and returns the
// block's new form. before: the word the walk holds when the block loads.
Edited edit_block(const std::string& bytes, const std::vector<Record>& records,
                  int32_t reach_room = kNoReachLimit,
                  const std::string& before = "") {
  std::vector<uint8_t> block(kBufferSize), output(kBufferSize);
  std::memcpy(block.data(), bytes.data(), bytes.size());
  MergeState state;
  WordBuffers words;
  std::strcpy(words.current_word, before.c_str());
  BlockEditor editor{block.data(), output.data(), state, words};
  start_block(editor, static_cast<uint16_t>(bytes.size()));
  ScriptConsole console;
  ConsoleRecordReporter reporter(console);
  Edited edited;
  for (const Record& record : records) {
    const RecordEdit edit =
        edit_record(editor, record.letter, record.word.c_str(), reach_room);
    if (edit.damaged) {
      edited.damaged = true;
      break;
    }
    reporter.report(edit.disposition, record.word.c_str());
    edited.change += edit.change;
  }
  edited.block.assign(reinterpret_cast<const char*>(output.data()),
                      state.output_fill);
  edited.block.append(reinterpret_cast<const char*>(block.data()) +
                          state.copy_mark,
                      state.block_length - state.copy_mark);
  edited.messages = console.output();
  return edited;
}

struct EditorCase {
  const char* name;
  std::string block;
  std::vector<Record> records;
  std::string after;
  std::string messages;
  int32_t reach_room = kNoReachLimit;
};

void expect_cases(const std::vector<EditorCase>& cases) {
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Edited edited = edit_block(c.block, c.records, c.reach_room);
    EXPECT_FALSE(edited.damaged);
    EXPECT_EQ(hex(edited.block), hex(c.after));
    EXPECT_EQ(edited.messages, c.messages);
    EXPECT_EQ(edited.change, static_cast<int32_t>(c.after.size()) -
                                 static_cast<int32_t>(c.block.size()));
  }
}

// A block loaded for the walk, as the merge loads one.
struct LoadedBlock {
  explicit LoadedBlock(const std::string& block)
      : bytes(kBufferSize), output(kBufferSize),
        editor{bytes.data(), output.data(), state, words} {
    std::memcpy(bytes.data(), block.data(), block.size());
    start_block(editor, static_cast<uint16_t>(block.size()));
  }

  std::vector<uint8_t> bytes;
  std::vector<uint8_t> output;
  MergeState state;
  WordBuffers words;
  BlockEditor editor;
};

// A block of real words that share long beginnings, walked by locate_word
// for ascending words of every kind (held, between two held words, before
// the first and after the last), must stop where a walk that decodes every
// entry stops, with the same words at hand.
TEST(LocateWord, StopsWhereAWalkDecodingEveryEntryStops) {
  std::istringstream list(read_file(wamerican_word_list()));
  std::vector<std::string> held;
  std::string block;
  for (std::string line; std::getline(list, line);) {
    if (line.compare(0, 3, "con") != 0 ||
        !std::all_of(line.begin(), line.end(),
                     [](char c) { return c >= 'a' && c <= 'z'; }) ||
        (!held.empty() && line <= held.back())) {
      continue;
    }
    uint8_t entry[kEncodedEntrySize];
    const uint16_t entry_length =
        encode_entry(held.empty() ? "???" : held.back().c_str(), line.c_str(),
                     entry);
    if (block.size() + entry_length > 12000) break;
    block.append(reinterpret_cast<const char*>(entry), entry_length);
    held.push_back(line);
  }
  ASSERT_GT(held.size(), 500u);
  std::vector<std::string> probes = {"co", "con", "conz", "cop"};
  for (size_t i = 0; i < held.size(); i += 3) {
    probes.push_back(held[i]);
    probes.push_back(held[i] + "a");
    probes.push_back(held[i].substr(0, held[i].size() - 1));
  }
  std::sort(probes.begin(), probes.end());
  probes.erase(std::unique(probes.begin(), probes.end()), probes.end());

  std::mt19937 random(5);
  for (int walk = 0; walk < 40; ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    LoadedBlock loaded(block);
    MergeState& state = loaded.state;
    WordBuffers& words = loaded.words;
    BlockEditor& editor = loaded.editor;
    size_t at = 0;              // the entry the model's walk stands on
    uint16_t at_position = 0;   // where it begins
    for (const std::string& probe : probes) {
      if (random() % 8 != 0) continue;  // each walk meets other words
      size_t stop = at;
      while (stop + 1 < held.size() && held[stop] < probe) ++stop;
      const Located expected = held[stop] == probe ? Located::kFound
                               : held[stop] > probe ? Located::kBefore
                                                    : Located::kAfterLast;
      for (; at < stop; ++at) {
        uint8_t entry[kEncodedEntrySize];
        at_position = static_cast<uint16_t>(
            at_position + encode_entry(at == 0 ? "???" : held[at - 1].c_str(),
                                       held[at].c_str(), entry));
      }
      SCOPED_TRACE(probe);
      ASSERT_EQ(locate_word(editor, probe.c_str()), expected);
      EXPECT_EQ(state.entry_position, at_position);
      EXPECT_EQ(std::string(words.current_word), held[stop]);
      if (stop > 0) {
        EXPECT_EQ(std::string(words.previous_word), held[stop - 1]);
      }
    }
  }
}

// The walk as plainly as it can be done: every entry decoded in turn until
// one is not smaller than the word.
struct PlainWalk {
  explicit PlainWalk(const std::string& bytes) : block(bytes) {}

  const std::string& block;
  WordBuffers words;
  int length = 0;
  uint16_t position = 0;
  int32_t entry_length = 0;
  bool started = false;

  Located locate(const std::string& word) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const auto size = static_cast<uint16_t>(block.size());
    if (!started) {
      entry_length = decode_entry(words, bytes, size, 0);
      if (entry_length == kMalformedEntry) return Located::kDamaged;
      length = static_cast<int>(std::strlen(words.current_word));
      started = true;
    }
    for (;;) {
      const int order = std::strcmp(word.c_str(), words.current_word);
      if (order == 0) return Located::kFound;
      if (order < 0) return Located::kBefore;
      const uint32_t next = position + static_cast<uint32_t>(entry_length);
      if (next >= size) return Located::kAfterLast;
      entry_length = next_entry(words, length, bytes, size,
                                static_cast<uint16_t>(next));
      if (entry_length == kMalformedEntry) return Located::kDamaged;
      position = static_cast<uint16_t>(next);
    }
  }
};

// The stepping walk must stop where the plain one stops, with the same
// words about the stop, and find damage on the same walks: over blocks of
// real words with long shared beginnings, and over the same blocks with a
// few bytes changed.
TEST(LocateWord, AgreesWithAWalkThatDecodesEveryEntry) {
  const std::vector<std::string> all = storable_words(wamerican_word_list());
  ASSERT_GT(all.size(), 50000u);

  // Both walks over block for probes, in ascending order; true when they
  // find it damaged.
  const auto walk_both = [](const std::string& block,
                            const std::vector<std::string>& probes) {
    LoadedBlock loaded(block);
    const MergeState& state = loaded.state;
    const WordBuffers& words = loaded.words;
    PlainWalk plain(block);
    for (const std::string& probe : probes) {
      SCOPED_TRACE(probe);
      const Located expected = plain.locate(probe);
      EXPECT_EQ(locate_word(loaded.editor, probe.c_str()), expected);
      if (expected == Located::kDamaged) return true;
      EXPECT_EQ(state.entry_position, plain.position);
      EXPECT_EQ(state.entry_length, plain.entry_length);
      EXPECT_EQ(std::string(words.current_word), plain.words.current_word);
      EXPECT_EQ(std::string(words.previous_word), plain.words.previous_word);
    }
    return false;
  };

  // Words that share 38 letters and more, past the largest prefix count.
  {
    const std::string stem(37, 'k');
    const std::vector<std::string> held = {
        stem + "a", stem + "ab", stem + "abc", stem + "abd", stem + "ac",
        stem + "acb", stem + "acc", stem + "b"};
    std::string block;
    for (size_t i = 0; i < held.size(); ++i) {
      block += coded(i == 0 ? "???" : held[i - 1].c_str(), held[i].c_str());
    }
    for (const std::string& probe :
         {stem + "abb", stem + "abe", stem + "acbb", stem + "acd", stem + "c"}) {
      SCOPED_TRACE(probe);
      EXPECT_FALSE(walk_both(block, {stem + "a", probe}));
    }
  }

  std::mt19937 random(17);
  int damaged_walks = 0;
  for (int round = 0; round < 300; ++round) {
    // A run of neighbouring words, every one of them or one in a few.
    const size_t begin = random() % (all.size() - 4000);
    const size_t gap = 1 + random() % 3;
    std::vector<std::string> held;
    std::string block;
    for (size_t i = begin; i < all.size() && block.size() < 3000; i += gap) {
      uint8_t entry[kEncodedEntrySize];
      const uint16_t entry_length = encode_entry(
          held.empty() ? "???" : held.back().c_str(), all[i].c_str(), entry);
      block.append(reinterpret_cast<const char*>(entry), entry_length);
      held.push_back(all[i]);
    }
    const bool damage = round % 2 == 1;
    if (damage) {
      for (int changes = 1 + random() % 3; changes > 0; --changes) {
        block[random() % block.size()] = static_cast<char>(random() % 256);
      }
    }
    // Words held, beside them and between them, in ascending order.
    std::vector<std::string> probes;
    for (size_t i = 0; i < held.size(); ++i) {
      if (random() % 6 != 0) continue;
      const std::string& word = held[i];
      const std::string probe[] = {word, word + "a", word + "zz",
                                   word.substr(0, 1 + random() % word.size())};
      probes.push_back(probe[random() % 4]);
    }
    probes.push_back("zzzz");
    std::sort(probes.begin(), probes.end());

    SCOPED_TRACE("round " + std::to_string(round));
    damaged_walks += walk_both(block, probes);
  }
  // Damage was met on many walks, not just passed by.
  EXPECT_GT(damaged_walks, 50);
}

TEST(BlockEditor, InsertAppendAndDelete) {
  expect_cases({
      {"box before boxer, the first entry", from_hex("00 62 6F 78 65 72 04 73"),
       {{'A', "box"}}, from_hex("00 62 6F 78 03 C1 04 73"), "\n  Adding box"},
      {"boxen between box and boxer", from_hex("00 62 6F 78 03 C1 04 73"),
       {{'A', "boxen"}}, from_hex("00 62 6F 78 03 C0 04 72 04 73"),
       "\n  Adding boxen"},
      {"motor after motion, the last entry", from_hex("00 6D 6F 74 03 A5"),
       {{'A', "motor"}}, from_hex("00 6D 6F 74 03 A5 03 D3"),
       "\n  Adding motor"},
      {"mot deleted, motion coded afresh in as many bytes",
       from_hex("00 6D 6F 73 73 79 02 74 03 A5 02 75 6C 64"), {{'D', "mot"}},
       from_hex("00 6D 6F 73 73 79 02 97 02 75 6C 64"), "\nDeleting mot"},
      {"mumble deleted at the block's start",
       from_hex("00 6D 75 6D 62 6C 65 02 73 74 B9 64"), {{'D', "mumble"}},
       from_hex("00 6D E0 74 B9 64"), "\nDeleting mumble"},
      {"the last entry deleted, then a word appended after the one before",
       from_hex("00 6D 6F 73 73 79 02 74 03 A5"),
       {{'D', "motion"}, {'A', "motor"}},
       from_hex("00 6D 6F 73 73 79 02 74 03 D3"),
       "\nDeleting motion\n  Adding motor"},
      {"two insertions in front of a first entry that keeps its length",
       from_hex("00 62 6F 78"), {{'A', "ant"}, {'A', "apple"}},
       from_hex("00 61 6E 74 00 61 70 70 6C 65 00 62 6F 78"),
       "\n  Adding ant\n  Adding apple"},
      {"an addition, a deletion and an addition after it",
       from_hex("00 62 61 74 00 63 61 74 00 64 6F 67"),
       {{'A', "bat"}, {'D', "cat"}, {'A', "cow"}},
       from_hex("00 62 61 74 00 63 6F 77 00 64 6F 67"),
       "\n *** bat *** Word already in dictionary\nDeleting cat"
       "\n  Adding cow"},
      {"reports leave the block as it was", from_hex("00 62 61 74 00 63 61 74"),
       {{'D', "ant"}, {'A', "bat"}, {'D', "bee"}, {'A', "cat"}, {'D', "cow"}},
       from_hex("00 62 61 74 00 63 61 74"),
       "\n *** ant *** not in dictionary. Cannot delete."
       "\n *** bat *** Word already in dictionary"
       "\n *** bee *** not in dictionary. Cannot delete."
       "\n *** cat *** Word already in dictionary"
       "\n *** cow *** not in dictionary. Cannot delete."},
      // The deleted entry stands at position 0 of the BlockBuffer, but ab
      // stands before it in the new form: anance is coded after ab.
      {"a deletion at position 0 behind an insertion", from_hex("00 B8 98"),
       {{'A', "ab"}, {'D', "anace"}, {'A', "anance"}},
       from_hex("00 61 62 01 6E 89"),
       "\n  Adding ab\nDeleting anace\n  Adding anance"},
      // an, coded after a, keeps its two bytes and so stays at position 0:
      // deleted there, it leaves ans to be coded as a whole word.
      {"a deletion left at position 0 by an insertion, an entry after it",
       from_hex("00 B8 02 73"), {{'A', "a"}, {'D', "an"}},
       from_hex("00 61 00 B8 73"), "\n  Adding a\nDeleting an"},
      {"a deletion left at position 0 by an insertion, fragments after it",
       from_hex("00 61 62 6C 03 89 B6 8E 6E 01 D0 B4 7A 94 B4"),
       {{'A', "ablageallycrlex"}, {'D', "ablancealencyn"}},
       from_hex("00 61 62 6C 03 9A 88 63 72 CA 78 00 9C B4 7A 94 B4"),
       "\n  Adding ablageallycrlex\nDeleting ablancealencyn"},
      {"a deletion at position 0 behind an insertion, an entry after it",
       block_of({"anace", "anaces"}),
       {{'A', "ab"}, {'D', "anace"}},
       from_hex("00 61 62") + coded("ab", "anaces"),
       "\n  Adding ab\nDeleting anace"},
  });
}

// Entries that grow by more than the room in front of them when coded after
// a new word before them are held as the OutputBuffer's tail.
TEST(BlockEditor, HeldEntries) {
  expect_cases({
      {"ability as a single code receiving a", from_hex("81"), {{'A', "a"}},
       from_hex("00 61 01 62 69 6C AA"), "\n  Adding a"},
      {"box without a prefix count receiving ant", from_hex("62 6F 78"),
       {{'A', "ant"}}, from_hex("00 61 6E 74 00 62 6F 78"), "\n  Adding ant"},
      {"xabilities after x receiving xa", from_hex("00 78 01 80"),
       {{'A', "xa"}}, from_hex("00 78 01 61 02 62 69 6C 83"),
       "\n  Adding xa"},
      {"further words before a held entry", from_hex("00 78 01 80 01 62"),
       {{'A', "xa"}, {'A', "xab"}, {'A', "xabil"}},
       from_hex("00 78 01 61 02 62 00 78 61 62 69 6C 05 83 01 62"),
       "\n  Adding xa\n  Adding xab\n  Adding xabil"},
      {"a held entry deleted", from_hex("00 78 01 80 01 62"),
       {{'A', "xa"}, {'D', "xabilities"}, {'A', "xc"}},
       from_hex("00 78 01 61 01 62 01 63"),
       "\n  Adding xa\nDeleting xabilities\n  Adding xc"},
      {"the walk goes on past a held entry", from_hex("81 07 65 73"),
       {{'A', "a"}, {'A', "abilityes"}, {'A', "abk"}},
       from_hex("00 61 01 62 69 6C AA 07 65 73 02 6B"),
       "\n  Adding a\n *** abilityes *** Word already in dictionary"
       "\n  Adding abk"},
      {"the entry after a held entry deleted", from_hex("81 07 65 73 07 65 7A"),
       {{'A', "a"}, {'D', "abilityes"}},
       from_hex("00 61 01 62 69 6C AA 07 65 7A"),
       "\n  Adding a\nDeleting abilityes"},
  });
}

TEST(BlockEditor, EmptyBlocks) {
  expect_cases({
      {"an empty block takes whole words", "",
       {{'D', "cat"}, {'A', "cats"}, {'A', "catty"}},
       coded("???", "cats") + coded("cats", "catty"),
       "\n *** cat *** not in dictionary. Cannot delete."
       "\n  Adding cats\n  Adding catty"},
      {"the only entry deleted, then a word added", from_hex("00 63 61 74"),
       {{'D', "cat"}, {'A', "cats"}}, from_hex("00 63 61 74 73"),
       "\nDeleting cat\n  Adding cats"},
      {"every entry deleted", block_of({"cat", "cats", "catty"}),
       {{'D', "cat"}, {'D', "cats"}, {'D', "catty"}}, "",
       "\nDeleting cat\nDeleting cats\nDeleting catty"},
  });
  // The word held from the block before does not reach an emptied block.
  const Edited edited =
      edit_block(from_hex("00 63 61 74"), {{'D', "cat"}, {'A', "caw"}},
                 kNoReachLimit, "car");
  EXPECT_EQ(hex(edited.block), hex(coded("???", "caw")));
}

TEST(BlockEditor, RefusalsLeaveTheBlockAndTheWalkAsTheyWere) {
  std::vector<std::string> words;
  const std::string full = filled_block("bbb", 15000, &words);
  // conference coded after confer is 2 bytes, after confederations 5: the
  // deletion of confer (2 bytes) makes the block 1 byte longer.
  const std::string confer = coded("cona", "confederations") +
                             coded("confederations", "confer") +
                             coded("confer", "conference");
  const std::string front = filled_block("con", 15000 - static_cast<int>(confer.size()));

  // Appending "bbbzzzz" after the block's last word costs 5 bytes.
  const std::string at_14995 = filled_block("bbb", 14995);
  const std::string at_14996 = filled_block("bbb", 14996);
  std::vector<std::string> last_words;
  filled_block("bbb", 14995, &last_words);
  expect_cases({
      {"an append that fills the block to 15000 bytes", at_14995,
       {{'A', "bbbzzzz"}}, at_14995 + coded(last_words.back(), "bbbzzzz"),
       "\n  Adding bbbzzzz"},
      {"an append that would pass 15000 bytes", at_14996, {{'A', "bbbzzzz"}},
       at_14996, "\n *** bbbzzzz *** Block full. Word not added."},
      {"an insertion refused, a deletion after it in the same block", full,
       {{'A', words[1] + "a"}, {'D', words[2]}},
       full.substr(0, 5) + coded(words[0], words[1]) +
           coded(words[1], words[3]) +
           full.substr(5 + coded(words[0], words[1]).size() +
                       coded(words[1], words[2]).size() +
                       coded(words[2], words[3]).size()),
       "\n *** " + words[1] + "a *** Block full. Word not added."
       "\nDeleting " + words[2]},
      {"a deletion that would pass 15000 bytes", front + confer,
       {{'D', "confer"}}, front + confer,
       "\n *** confer *** Block full. Word not deleted."},
      {"an addition past the reach", from_hex("00 6D 6F 74 03 A5"),
       {{'A', "motor"}}, from_hex("00 6D 6F 74 03 A5"),
       "\n *** motor *** Dictionary full. Word not added.", 1},
      {"an addition up to the reach", from_hex("00 6D 6F 74 03 A5"),
       {{'A', "motor"}}, from_hex("00 6D 6F 74 03 A5 03 D3"),
       "\n  Adding motor", 2},
      {"a deletion that grows the block past the reach",
       block_of({"cona", "confederations", "confer", "conference"}),
       {{'D', "confer"}, {'D', "conference"}},
       block_of({"cona", "confederations", "confer"}),
       "\n *** confer *** Dictionary full. Word not deleted."
       "\nDeleting conference",
       0},
      {"a deletion that shrinks the block needs no reach",
       block_of({"mossy", "mot", "motion"}), {{'D', "mot"}},
       block_of({"mossy", "motion"}), "\nDeleting mot", 0},
  });
}

TEST(BlockEditor, DamagedEntriesStopTheEdit) {
  struct Case {
    const char* name;
    std::string block;
    std::vector<Record> records;
  } cases[] = {
      {"a fragment code past the table on the walk",
       from_hex("00 62 61 74 01 E2"), {{'A', "bz"}}},
      {"the entry after a deleted one past the table",
       from_hex("00 62 61 74 01 E2"), {{'D', "bat"}}},
      {"a prefix count longer than the word before",
       from_hex("00 62 61 74 09 61"), {{'A', "bz"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Edited edited = edit_block(c.block, c.records);
    EXPECT_TRUE(edited.damaged);
    EXPECT_EQ(edited.messages, "");
    EXPECT_EQ(hex(edited.block), hex(c.block));
  }
}

// The words of a block's bytes, decoded in order; "?" marks an entry that
// does not decode.
std::vector<std::string> words_of(const std::string& bytes) {
  std::vector<std::string> words;
  WordBuffers buffers;
  const auto* block = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<uint16_t>(bytes.size());
  for (uint16_t at = 0; at < length;) {
    const int32_t entry = decode_entry(buffers, block, length, at);
    if (entry <= 0) return {"?"};
    words.emplace_back(buffers.current_word);
    at = static_cast<uint16_t>(at + entry);
  }
  return words;
}

// Random blocks and records against a model of the words. Every entry of
// the new form is the word coded after the word before it, or a whole word
// in plain letters, or the word coded after "???" (the first entry, or one
// that followed an entry deleted at position 0); the changes add up to the
// new length; the dispositions are the model's.
TEST(BlockEditor, RandomEditsAgreeWithAModelOfTheWords) {
  std::mt19937 random(12);
  // Words made of letter groups that have fragment codes and of their
  // parts, so that a word coded after another splits or joins groups.
  const std::vector<std::string> pieces = {"a", "n", "an",  "ance", "ace",
                                           "c", "e", "er",  "ab",   "ability",
                                           "s", "t", "ent", "ness"};
  auto random_word = [&] {
    std::string word;
    const int count = std::uniform_int_distribution<int>(1, 3)(random);
    for (int i = 0; i < count; ++i) {
      word += pieces[std::uniform_int_distribution<size_t>(
          0, pieces.size() - 1)(random)];
    }
    return word;
  };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    std::set<std::string> held;
    const int block_words = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < block_words; ++i) held.insert(random_word());
    const std::vector<std::string> before(held.begin(), held.end());
    std::map<std::string, char> requests;  // sorted, one a word
    const int record_count = std::uniform_int_distribution<int>(1, 7)(random);
    for (int i = 0; i < record_count; ++i) {
      const bool known = !before.empty() && random() % 2 == 0;
      const std::string word =
          known ? before[random() % before.size()] : random_word();
      requests.emplace(word, random() % 2 == 0 ? 'A' : 'D');
    }
    std::vector<Record> records;
    std::string messages;
    for (const auto& [word, letter] : requests) {
      records.push_back({letter, word});
      const bool present = held.count(word) != 0;
      if (letter == 'A') {
        messages += present ? "\n *** " + word + " *** Word already in dictionary"
                            : "\n  Adding " + word;
        held.insert(word);
      } else {
        messages += present ? "\nDeleting " + word
                            : "\n *** " + word +
                                  " *** not in dictionary. Cannot delete.";
        held.erase(word);
      }
    }
    // A block's first entry is in plain letters as built, or coded with
    // fragments after an earlier deletion in front of it.
    std::string old_bytes = block_of(before);
    if (!before.empty() && random() % 2 == 0) {
      old_bytes = coded("???", before[0]) +
                  old_bytes.substr(before[0].size() + 1);
    }
    const Edited edited = edit_block(old_bytes, records);
    ASSERT_FALSE(edited.damaged);
    EXPECT_EQ(edited.messages, messages);
    const std::vector<std::string> after(held.begin(), held.end());
    ASSERT_EQ(words_of(edited.block), after) << hex(old_bytes);
    EXPECT_EQ(edited.change, static_cast<int32_t>(edited.block.size()) -
                                 static_cast<int32_t>(old_bytes.size()));
    size_t at = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      const std::string whole = std::string(1, '\0') + after[i];
      const std::string allowed[] = {
          whole, coded("???", after[i]),
          i == 0 ? whole : coded(after[i - 1], after[i])};
      bool matched = false;
      for (const std::string& form : allowed) {
        if (edited.block.compare(at, form.size(), form) == 0 &&
            (at + form.size() == edited.block.size() ||
             static_cast<uint8_t>(edited.block[at + form.size()]) <
                 kLowestLiteral)) {
          at += form.size();
          matched = true;
          break;
        }
      }
      ASSERT_TRUE(matched) << "entry " << i << " (" << after[i] << ") of "
                           << hex(edited.block) << " from " << hex(old_bytes);
    }
  }
}

}  // namespace
}  // namespace dorvant::testing
