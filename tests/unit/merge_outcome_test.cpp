// The merge pass on its own, in memory: what it reports for each record,
// and the outcome it returns when an operation fails or a block is
// damaged, naming the operation and the file or the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "list/record_tables.h"
#include "merge/merge_ahead.h"
#include "merge/merge_pass.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/op_role.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

class RecordingReporter : public RecordReporter {
 public:
  void report(Disposition disposition, std::string_view word) override {
    reports.emplace_back(disposition, word);
  }
  std::vector<std::pair<Disposition, std::string>> reports;
};

struct PassResult {
  RebuildOutcome outcome;
  std::vector<std::pair<Disposition, std::string>> reports;
};

// The record tables of list (sorted), as the list stage leaves them.
std::unique_ptr<RecordTables> tables_of(
    const std::vector<std::pair<char, std::string>>& list) {
  auto records = std::make_unique<RecordTables>();
  for (const auto& [letter, word] : list) {
    // A list's words fit their slots; a longer one would run into the next.
    if (word.size() >= sizeof records->words[0]) {
      ADD_FAILURE() << "a word longer than a list holds: " << word;
      break;
    }
    records->letters[records->count] = letter;
    std::strcpy(records->words[records->count], word.c_str());
    records->keys[records->count] =
        static_cast<int16_t>(word_key(word.c_str()));
    ++records->count;
  }
  return records;
}

// The room that a run keeps in front of the source for list.
int32_t gap_of(const std::vector<std::pair<char, std::string>>& list) {
  return source_gap(merge_records(*tables_of(list)));
}

// The pass from the bytes of dictionary into an image behind its
// placeholder header, with the records (sorted) of list.
PassResult run_pass(const std::string& dictionary,
                    const std::vector<std::pair<char, std::string>>& list) {
  const std::vector<uint8_t> source(dictionary.begin(), dictionary.end());
  BlockIndex index;
  std::vector<uint8_t> image_bytes(kMaxImageBytes);
  DictionaryImage target;
  target.bytes = image_bytes.data();
  const std::unique_ptr<RecordTables> records = tables_of(list);
  std::vector<uint8_t> block_buffer(kBufferSize), output_buffer(kBufferSize);
  WordBuffers words;
  MergeState state;
  RecordingReporter reporter;
  MergeContext merge{source.data(),        static_cast<int32_t>(source.size()),
                     target,               block_buffer.data(),
                     output_buffer.data(), index,
                     words,                merge_records(*records),
                     state,                reporter};
  PassResult result;
  result.outcome = start_merge(merge);
  if (result.outcome.ok()) result.outcome = merge_pass(merge);
  result.reports = reporter.reports;
  return result;
}

// The source read into memory from VESKOR.BAK (dictionary), operation
// fail_at of the whole sequence failing with fault.
struct SourceRead {
  RebuildOutcome outcome;
  std::string bytes;
  std::vector<OpRecord> log;
};
SourceRead read_whole_source(const std::string& dictionary, int fail_at = 0,
                             Fault fault = Fault::kNone) {
  MemoryPlatform memory;
  memory.files()["VESKOR.BAK"] = dictionary;
  FaultPlatform platform(memory);
  platform.fail_at(fail_at, fault);
  File file;
  EXPECT_TRUE(platform.open_read("VESKOR.BAK", ReadMode::kBinary, &file).ok());
  std::vector<uint8_t> bytes(kMaxImageBytes);
  SourceBytes source{bytes.data(), 0};
  SourceRead result;
  result.outcome = read_source(file, source);
  result.bytes.assign(bytes.begin(), bytes.begin() + source.size);
  result.log = platform.log();
  return result;
}

const std::string kDictionary =
    make_dictionary({{2234, from_hex("00 63 61 74")},  // cat
                     {2916, from_hex("00 64 6F 67")},  // dog
                     {5000, from_hex("00 67 6F")}});   // go
const std::vector<std::pair<char, std::string>> kList = {
    {'A', "ant"}, {'A', "cat"}, {'D', "cow"}, {'A', "gnu"}, {'D', "go"}};

TEST(MergeOutcome, EachRecordIsReportedOnceInOrder) {
  const PassResult result = run_pass(kDictionary, kList);
  EXPECT_TRUE(result.outcome.ok());
  const std::vector<std::pair<Disposition, std::string>> expected = {
      {Disposition::kBeforeFirstBlock, "ant"},
      {Disposition::kAlreadyPresent, "cat"},
      {Disposition::kNotInDictionary, "cow"},
      {Disposition::kAdded, "gnu"},
      {Disposition::kDeleted, "go"}};
  EXPECT_EQ(result.reports, expected);
}

TEST(MergeOutcome, AFailedReadOfTheSourceNamesTheOperationAndTheFile) {
  const SourceRead clean = read_whole_source(kDictionary);
  ASSERT_TRUE(clean.outcome.ok());
  EXPECT_EQ(clean.bytes, kDictionary);
  struct Case {
    const char* name;
    OpRole target;
    Fault fault;
    bool whole;           // the read succeeds whole
    Operation operation;  // else the operation that failed
  } cases[] = {
      {"size", role(Op::kSize, "VESKOR.BAK"), Fault::kFail, false,
       Operation::kSize},
      {"position", role(Op::kSeek, "VESKOR.BAK"), Fault::kFail, false,
       Operation::kSeek},
      {"read", role(Op::kRead, "VESKOR.BAK"), Fault::kFail, false,
       Operation::kRead},
      {"short read, read on", role(Op::kRead, "VESKOR.BAK"), Fault::kShort,
       true, Operation::kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int at = operation_number(clean.log, c.target);
    ASSERT_GT(at, 0) << c.target.describe();
    const SourceRead failed = read_whole_source(kDictionary, at, c.fault);
    if (c.whole) {
      EXPECT_TRUE(failed.outcome.ok());
      EXPECT_EQ(failed.bytes, kDictionary);
      continue;
    }
    EXPECT_EQ(failed.outcome.fault, RebuildFault::kFileOperation);
    EXPECT_FALSE(failed.outcome.status.ok());
    EXPECT_EQ(failed.outcome.status.operation(), c.operation);
    EXPECT_EQ(failed.outcome.status.name(), "VESKOR.BAK");
    EXPECT_EQ(failed.outcome.file, RebuildFile::kSource);
  }
}

// A source that ends before its header or a block does fails as its read
// would: the pass never reads past the bytes it was given.
TEST(MergeOutcome, ASourceCutShortFailsItsRead) {
  const size_t header = 6 + 4 * 3 + 2;
  // Block 0 ("cat") holds 4 bytes and block 1 ("dog") 4 more, into which
  // "dot" sends the pass.
  for (size_t keep : {size_t{3}, header - 1, header + 2, header + 6}) {
    SCOPED_TRACE(keep);
    const PassResult result = run_pass(kDictionary.substr(0, keep), {{'A', "dot"}});
    EXPECT_EQ(result.outcome.fault, RebuildFault::kFileOperation);
    EXPECT_FALSE(result.outcome.status.ok());
    EXPECT_EQ(result.outcome.status.operation(), Operation::kRead);
    EXPECT_EQ(result.outcome.file, RebuildFile::kSource);
  }
}

TEST(MergeOutcome, ADamagedBlockIsNamedByItsNumber) {
  struct Case {
    const char* name;
    std::string block1;
    std::vector<std::pair<char, std::string>> list;
    size_t reports;  // records reported before the damage
  } cases[] = {
      {"no fragment code on the walk", from_hex("00 64 6F 67 01 E5"),
       {{'A', "cat"}, {'A', "dot"}}, 1},
      {"the entry after a deleted one", from_hex("00 64 6F 67 09 61"),
       {{'D', "dog"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dictionary =
        make_dictionary({{2234, from_hex("00 63 61 74")},
                         {2916, c.block1},
                         {5000, from_hex("00 67 6F")}});
    const PassResult result = run_pass(dictionary, c.list);
    EXPECT_EQ(result.outcome.fault, RebuildFault::kDamagedBlock);
    EXPECT_EQ(result.outcome.block, 1);
    EXPECT_EQ(result.reports.size(), c.reports);
  }
}

// The whole new dictionary from merge_into_image, the source either in
// memory of its own (gap < 0) or in the image's memory, gap bytes behind
// its start, as a run places it.
// With worth_a_thread given, through MergeAhead, as a run merges while
// its backup is flushed.
struct Merged {
  RebuildOutcome outcome;
  std::string image;
  std::vector<std::pair<Disposition, std::string>> reports;
};
// after, when given, is called with the image and the index of a merge
// that succeeded; started, with the image as MergeAhead's start left it,
// where the merge is asked for on a thread with a stack of thread_stack
// bytes.
using AfterMerge =
    std::function<void(const DictionaryImage&, const BlockIndex&)>;
using OnStart = std::function<void(const DictionaryImage&)>;
Merged merge_whole(const std::string& dictionary,
                   const std::vector<std::pair<char, std::string>>& list,
                   int32_t gap, int64_t worth_a_thread = -1,
                   const AfterMerge& after = nullptr,
                   size_t thread_stack = kMergeThreadStack,
                   const OnStart& started = nullptr) {
  const std::unique_ptr<RecordTables> records = tables_of(list);
  std::vector<uint8_t> memory(kMaxImageBytes +
                              most_source_gap(kMaxRecords, kWordSlotSize));
  std::vector<uint8_t> apart(dictionary.begin(), dictionary.end());
  const uint8_t* source = apart.data();
  if (gap >= 0) {
    std::memcpy(memory.data() + gap, dictionary.data(), dictionary.size());
    source = memory.data() + gap;
  }
  DictionaryImage target;
  target.bytes = memory.data();
  BlockIndex index;
  std::vector<uint8_t> block_buffer(kBufferSize), output_buffer(kBufferSize);
  WordBuffers words;
  MergeState state;
  RecordingReporter reporter;
  MergeContext merge{source,               static_cast<int32_t>(dictionary.size()),
                     target,               block_buffer.data(),
                     output_buffer.data(), index,
                     words,                merge_records(*records),
                     state,                reporter};
  Merged result;
  if (worth_a_thread < 0) {
    result.outcome = merge_into_image(merge);
  } else {
    MergeAhead ahead;
    ahead.start(merge, worth_a_thread, thread_stack);
    if (started != nullptr) started(target);
    // The reports reach reporter on the merge's thread, by the join.
    result.outcome = ahead.finish();
  }
  result.image.resize(static_cast<size_t>(target.length));
  copy_image(target, 0, target.length,
             reinterpret_cast<uint8_t*>(result.image.data()));
  result.reports = reporter.reports;
  if (after != nullptr && result.outcome.ok()) after(target, index);
  return result;
}

// A source in the image's own memory gives the image that a source apart
// gives, however much the records make the dictionary grow in front of
// untouched blocks; behind too little room, the pass stops before the image
// reaches source bytes still to be read, and never makes a wrong one.
TEST(MergeOutcome, ASourceInTheImagesMemoryGivesTheSameImage) {
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < 8; ++b) {
    blocks.push_back({word_key(prefix_of(b).c_str()),
                      filled_block(prefix_of(b), 3000)});
  }
  const std::string dictionary = make_dictionary(blocks);
  // Long words that share little with each other, added to the first two
  // blocks and deleted from the last, so that the image runs ahead of the
  // source over the six blocks between.
  std::vector<std::pair<char, std::string>> list;
  for (int b : {0, 1}) {
    for (int n = 0; n < 60; ++n) {
      std::string word = prefix_of(b) + "z" +
                         static_cast<char>('a' + n / 25 % 25) +
                         static_cast<char>('a' + n % 25);
      word += std::string(static_cast<size_t>(kWordSlotSize - 1) - word.size(),
                          static_cast<char>('k' + n % 3));
      list.emplace_back('A', word);
    }
  }
  list.emplace_back('D', prefix_of(7) + "a");
  const Merged expected = merge_whole(dictionary, list, -1);
  ASSERT_TRUE(expected.outcome.ok());
  const int32_t growth =
      static_cast<int32_t>(expected.image.size() - dictionary.size());
  ASSERT_GT(growth, 60 * kMaxWordLength);
  for (int32_t gap : {gap_of(list), growth + 64, int32_t{4096} + 3}) {
    SCOPED_TRACE(gap);
    const Merged in_place = merge_whole(dictionary, list, gap);
    ASSERT_TRUE(in_place.outcome.ok());
    EXPECT_TRUE(in_place.image == expected.image);
  }
  for (int32_t gap : {0, growth / 2}) {
    SCOPED_TRACE(gap);
    const Merged cramped = merge_whole(dictionary, list, gap);
    EXPECT_EQ(cramped.outcome.fault, RebuildFault::kPastReach);
  }
  // Made ahead, on a thread of its own or at once on the caller's, the
  // merge gives the same image and tells the same records in their order.
  ASSERT_EQ(expected.reports.size(), list.size());
  for (int64_t worth : {int64_t{0}, std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(worth);
    const Merged ahead =
        merge_whole(dictionary, list, gap_of(list), worth);
    ASSERT_TRUE(ahead.outcome.ok());
    EXPECT_TRUE(ahead.image == expected.image);
    EXPECT_EQ(ahead.reports, expected.reports);
  }
  // A thread that cannot be had (no stack that large can be mapped): the
  // merge is made at once, whole before the start returns, and finished
  // as a thread's would be.
  int32_t length_at_start = -1;
  const Merged unthreaded = merge_whole(
      dictionary, list, gap_of(list), 0, nullptr,
      std::numeric_limits<size_t>::max() / 4,
      [&](const DictionaryImage& image) { length_at_start = image.length; });
  ASSERT_TRUE(unthreaded.outcome.ok());
  EXPECT_EQ(length_at_start, static_cast<int32_t>(expected.image.size()));
  EXPECT_TRUE(unthreaded.image == expected.image);
  EXPECT_EQ(unthreaded.reports, expected.reports);
}

// The room kept in front of a source in the image's memory holds whatever
// the records make the dictionary grow by on the way: each record's edit
// at its largest (long words at a block's start, which the coder writes in
// plain letters; the entry after an edit coded afresh longer than it was,
// a letter group no longer fitting; the block's first entry deleted, so
// that the next becomes a whole word), and lists of them on many
// dictionaries. The growth never passes the bound, and the merge behind
// exactly that room gives the image that a source apart gives.
TEST(MergeOutcome, TheRoomInFrontOfTheSourceHoldsTheRecordsGrowth) {
  using List = std::vector<std::pair<char, std::string>>;
  // A dictionary of blocks of the given words (each block's words sorted,
  // the blocks in order), and a list; sorted, as the list stage leaves it.
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> blocks;
    List list;
  };
  const auto dictionary_of = [](const std::vector<std::vector<std::string>>& blocks) {
    std::vector<KeyedBlock> keyed;
    for (const auto& words : blocks) {
      keyed.push_back({word_key(words[0].c_str()), block_of(words)});
    }
    return make_dictionary(keyed);
  };
  // Letters that begin no group, so that a word of them is coded a byte a
  // letter.
  const std::string plain = "jkqvxyz";
  const auto plain_word = [&](const std::string& front, size_t letters,
                              int seed) {
    std::string word = front;
    while (word.size() < letters) {
      word += plain[static_cast<size_t>(seed++ * 5 + 3) % plain.size()];
    }
    return word;
  };
  std::vector<Case> cases = {
      // Each word has its block's key (its first three letters) and comes
      // before the block's first word.
      {"30 letters in front of each block's first word",
       {{"bzzz", "bzzzk"}, {"czzz", "czzzk"}, {"dzzz", "dzzzq"}},
       {{'A', plain_word("bzzj", 30, 1)},
        {'A', plain_word("czzj", 30, 2)},
        {'A', plain_word("dzzj", 30, 3)}}},
      {"the entry after an addition no longer takes its group",
       // "bas" + "hip" after "bas" is 3 shared, "hip" in three letters;
       // after "basa" it was "bas" + the group "ship".
       {{"ba", "basa", "baship", "basz"}},
       {{'A', "bas"}, {'A', plain_word("bb", 30, 4)}}},
      {"the block's first entry deleted: the next one whole",
       {{"abilities", "abilitiesjjjjjjjjjjjjjjjjjjjj", "abk"},
        {"bship", "bshipq", "bz"}},
       {{'D', "abilities"}, {'D', "bship"}}},
  };
  // Lists on dictionaries made of group-rich and group-free pieces, so that
  // entries are coded in every way and records fall everywhere in them.
  std::mt19937 random(24);
  const std::vector<std::string> pieces = {
      "ship", "abilities", "ing", "ance", "tion", "s", "hip", "es", "jq",
      "x",    "a",         "z",   "th",   "er",   "kk", "ity", "o",  "vy"};
  const auto made_word = [&](const std::string& front) {
    std::string word = front;
    const size_t pieces_in = 1 + random() % 6;
    for (size_t i = 0; i < pieces_in; ++i) word += pieces[random() % pieces.size()];
    return word.substr(0, static_cast<size_t>(kWordSlotSize - 1));
  };
  for (int trial = 0; trial < 60; ++trial) {
    Case c{"made " + std::to_string(trial), {}, {}};
    std::vector<std::string> all;
    for (int b = 0; b < 4; ++b) {
      std::vector<std::string> words;
      const std::string front = prefix_of(b);
      words.push_back(front);
      for (int w = 0; w < 40; ++w) words.push_back(made_word(front));
      std::sort(words.begin() + 1, words.end());
      words.erase(std::unique(words.begin(), words.end()), words.end());
      all.insert(all.end(), words.begin(), words.end());
      c.blocks.push_back(std::move(words));
    }
    std::map<std::string, char> list;
    for (int r = 0; r < 30; ++r) {
      if (random() % 2 == 0) {
        list.emplace(all[random() % all.size()], 'D');
      } else {
        list.emplace(made_word(prefix_of(static_cast<int>(random() % 4))), 'A');
      }
    }
    for (const auto& [word, letter] : list) c.list.emplace_back(letter, word);
    cases.push_back(std::move(c));
  }
  int32_t most_growth = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dictionary = dictionary_of(c.blocks);
    const Merged apart = merge_whole(dictionary, c.list, -1);
    ASSERT_TRUE(apart.outcome.ok());
    const int32_t growth =
        static_cast<int32_t>(apart.image.size() - dictionary.size());
    most_growth = std::max(most_growth, growth);
    const int32_t gap = gap_of(c.list);
    EXPECT_LE(growth, gap);
    const Merged in_place = merge_whole(dictionary, c.list, gap);
    ASSERT_TRUE(in_place.outcome.ok());
    EXPECT_TRUE(in_place.image == apart.image);
    EXPECT_EQ(in_place.reports, apart.reports);
  }
  // The cases do make the dictionary grow: three 30-letter words written
  // whole, less the three letters that each block's first word now shares.
  EXPECT_GE(most_growth, 3 * (1 + 30 - 3));
}

// A dictionary of blocks of the given lengths (block b of words of
// prefix_of(b)), with where each block begins.
struct LaidOut {
  std::string bytes;
  std::vector<int32_t> starts;
  std::vector<std::vector<std::string>> words;
};
LaidOut blocks_of_lengths(const std::vector<int>& lengths) {
  LaidOut laid;
  std::vector<KeyedBlock> blocks;
  int32_t total = 0;
  for (size_t b = 0; b < lengths.size(); ++b) {
    laid.words.emplace_back();
    const std::string prefix = prefix_of(static_cast<int>(b));
    blocks.push_back({word_key(prefix.c_str()),
                      filled_block(prefix, lengths[b], &laid.words.back())});
    total += lengths[b];
  }
  laid.bytes = make_dictionary(blocks);
  int32_t at = static_cast<int32_t>(laid.bytes.size()) - total;
  for (int length : lengths) {
    laid.starts.push_back(at);
    at += length;
  }
  return laid;
}

// The new dictionary written with its header last into a file of its own,
// from a merge whose source lies in the image's memory as a run places it
// or, for the plain whole image, apart: the file, the operations on it
// (kind, position, result) and the records' dispositions.
struct WrittenImage {
  RebuildOutcome outcome;
  std::string file;
  std::vector<std::tuple<Op, int64_t, long>> operations;
  std::vector<std::pair<Disposition, std::string>> reports;
  int32_t kept_prefix = 0;
};
WrittenImage write_merged(const std::string& dictionary,
                          const std::vector<std::pair<char, std::string>>& list,
                          bool in_place) {
  WrittenImage written;
  const auto write = [&](const DictionaryImage& image, const BlockIndex& index) {
    written.kept_prefix = image.kept_prefix;
    MemoryPlatform files;
    FaultPlatform platform(files);
    File file;
    ASSERT_TRUE(platform.open_write("NEW.DIC", &file).ok());
    const size_t opened = platform.log().size();
    written.outcome = write_image_header_last(file, image, header_size(index));
    for (size_t i = opened; i < platform.log().size(); ++i) {
      const OpRecord& op = platform.log()[i];
      written.operations.emplace_back(op.op, op.position, op.result);
    }
    file.close();
    written.file = files.files()["NEW.DIC"];
  };
  const int32_t gap =
      in_place ? gap_of(list) : -1;
  const Merged merged = merge_whole(dictionary, list, gap, -1, write);
  if (!merged.outcome.ok()) written.outcome = merged.outcome;
  written.reports = merged.reports;
  return written;
}

int16_t wrap_count_of(const std::string& dictionary) {
  BlockIndex index;
  EXPECT_EQ(decode_header_part(reinterpret_cast<const uint8_t*>(dictionary.data()),
                               dictionary.size(), index),
            HeaderRead::kWhole);
  return index.wrap_count;
}

// The new dictionary that leaves the untouched bytes where the source has
// them is written byte for byte, and in the same writes, as the plain whole
// image: wherever the records fall, however the blocks change, and wherever
// a write's piece begins or ends around the rebuilt bytes.
TEST(MergeOutcome, AnImageLeftInPlaceIsWrittenAsThePlainWholeImage) {
  const int kBlocks = 30, kTouched = 21;
  // Block 0 of first_length, the others of 3000 but the touched one.
  const auto laid_out = [&](int first_length, int touched_length) {
    std::vector<int> lengths(kBlocks, 3000);
    lengths[0] = first_length;
    lengths[kTouched] = touched_length;
    return blocks_of_lengths(lengths);
  };
  const LaidOut base = laid_out(5000, 4000);
  const auto word = [&](int block, const std::string& tail) {
    return prefix_of(block) + tail;
  };
  const std::string at_end = "z" + std::string(26, 'q');
  struct Case {
    std::string name;
    LaidOut dictionary;
    std::vector<std::pair<char, std::string>> list;
    bool keeps_front;  // the untouched bytes in front stay where they are
  };
  std::vector<Case> cases = {
      {"the first block", base, {{'A', word(0, at_end)}}, false},
      {"a block within a piece of the front", base,
       {{'A', word(3, at_end)}}, false},
      {"the last block", base, {{'A', word(kBlocks - 1, at_end)}}, true},
      {"a middle block", base, {{'A', word(kTouched, at_end)}}, true},
      {"none touched, one before the first block", base,
       {{'A', "aardvark"}}, true},
      {"a full block refuses", laid_out(5000, 14999),
       {{'A', word(kTouched, at_end)}}, true},
      {"growth, blocks copied between",
       base,
       {{'A', word(kTouched, "zza")}, {'A', word(kTouched, "zzb")},
        {'A', word(kTouched, at_end)}, {'A', word(25, at_end)}},
       true},
      {"shrinkage",
       base,
       {{'D', base.words[kTouched][0]}, {'D', base.words[kTouched][1]},
        {'D', base.words[25][0]}, {'D', base.words[25][3]}},
       true},
  };
  // A block of 65536 - 3 before the last block's start and an addition in
  // front of it: the header gains a wrap entry. And the other way round.
  for (const auto& [name, to_start, list, wraps_change] :
       std::vector<std::tuple<std::string, int32_t,
                              std::vector<std::pair<char, std::string>>, int>>{
           {"the header grows", kSegmentSize - 3,
            {{'A', word(kTouched, at_end)}}, 1},
           {"the header shrinks", kSegmentSize + 2,
            {{'D', base.words[kTouched][0]}, {'D', base.words[kTouched][2]},
             {'D', base.words[kTouched][4]}},
            -1}}) {
    std::vector<int> lengths(kTouched + 2, 3000);
    // The header's own length follows the segments that the blocks reach.
    for (int round = 0; round < 3; ++round) {
      lengths[0] += to_start - blocks_of_lengths(lengths).starts.back();
    }
    Case c{name, blocks_of_lengths(lengths), list, true};
    ASSERT_EQ(c.dictionary.starts.back(), to_start);
    const WrittenImage plain = write_merged(c.dictionary.bytes, c.list, false);
    ASSERT_TRUE(plain.outcome.ok()) << name;
    ASSERT_EQ(wrap_count_of(plain.file),
              wrap_count_of(c.dictionary.bytes) + wraps_change)
        << name;
    cases.push_back(std::move(c));
  }
  // A piece of the writing beginning one before, at and one after where the
  // bytes moved out of the way begin, where the edited block begins, inside
  // it, and where it ends. Moving block 0's end moves every one of them.
  const std::vector<std::pair<char, std::string>> one = {
      {'A', word(kTouched, at_end)}};
  const WrittenImage probe = write_merged(base.bytes, one, false);
  ASSERT_TRUE(probe.outcome.ok());
  const int32_t header = base.starts[0];
  const int32_t edited = base.starts[kTouched];
  const int32_t edited_end =
      base.starts[kTouched + 1] +
      static_cast<int32_t>(probe.file.size() - base.bytes.size());
  const int32_t moved = edited - gap_of(one);
  for (const auto& [edge, position] :
       std::vector<std::pair<std::string, int32_t>>{
           {"moved bytes", moved},
           {"edited block", edited},
           {"inside the edited block", edited + 1000},
           {"edited block's end", edited_end}}) {
    for (int32_t off : {-1, 0, 1}) {
      // Block 0 longer by grow puts a piece boundary at position + off.
      int32_t grow = (header - (position + off)) % kImageWrite;
      if (grow < -2000) grow += kImageWrite;
      const LaidOut shifted = laid_out(5000 + grow, 4000);
      ASSERT_EQ((shifted.starts[kTouched] - (edited - position) + off -
                 shifted.starts[0]) % kImageWrite,
                0);
      cases.push_back({"a piece begins " + std::to_string(off) + " from the " +
                           edge,
                       shifted, one, true});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WrittenImage plain = write_merged(c.dictionary.bytes, c.list, false);
    const WrittenImage in_place = write_merged(c.dictionary.bytes, c.list, true);
    ASSERT_TRUE(plain.outcome.ok());
    ASSERT_TRUE(in_place.outcome.ok());
    EXPECT_EQ(in_place.kept_prefix > 0, c.keeps_front);
    EXPECT_EQ(first_difference(in_place.file, plain.file), "");
    EXPECT_EQ(in_place.operations, plain.operations);
    EXPECT_EQ(in_place.reports, plain.reports);
  }
}

// merge_work of the records of list on dictionary, counted up to enough.
int64_t work_of(const std::string& dictionary,
                const std::vector<std::pair<char, std::string>>& list,
                int64_t enough = std::numeric_limits<int64_t>::max()) {
  const std::unique_ptr<RecordTables> records = tables_of(list);
  BlockIndex index;
  std::vector<uint8_t> image(kMaxImageBytes);
  DictionaryImage target;
  target.bytes = image.data();
  WordBuffers words;
  MergeState state;
  RecordingReporter reporter;
  const MergeContext merge{
      reinterpret_cast<const uint8_t*>(dictionary.data()),
      static_cast<int32_t>(dictionary.size()), target, nullptr, nullptr,
      index, words, merge_records(*records), state, reporter};
  return merge_work(merge, enough);
}

// The work that decides whether a merge gets a thread grows with the
// bytes of the blocks that the records reach, each block counted once.
TEST(MergeOutcome, MergeWorkCountsEachReachedBlockOnce) {
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < 4; ++b) {
    blocks.push_back({word_key(prefix_of(b).c_str()),
                      filled_block(prefix_of(b), 2000 + 1000 * b)});
  }
  const std::string dictionary = make_dictionary(blocks);
  const auto work = [&](const std::vector<std::pair<char, std::string>>& list) {
    return work_of(dictionary, list);
  };
  const std::string a = prefix_of(0), d = prefix_of(3);
  const int64_t none = work({});
  const int64_t first = work({{'A', a + "zz"}});
  const int64_t first_twice = work({{'A', a + "zy"}, {'A', a + "zz"}});
  const int64_t last = work({{'A', d + "zz"}});
  EXPECT_GT(first, none);
  EXPECT_LT(first_twice - first, first - none);  // the block is not walked again
  EXPECT_GT(last - none, 2 * (first - none));    // 5000 bytes against 2000
  EXPECT_LT(work({{'A', "aardvark"}}), first);  // before the first block
}

// Blocks of one length are the same work wherever they stand: in the first
// segment, on either side of the step into the next, and last; records in
// two blocks are the work of both and of the bytes between them.
// Asked whether a merge is worth enough, the estimate stops once it is:
// the answer is the whole estimate's, and a long list answers before the
// header is read (so that even a source whose header cannot be read is
// worth enough, where the whole estimate is 0).
TEST(MergeOutcome, MergeWorkStopsOnceItIsEnough) {
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < 6; ++b) {
    blocks.push_back({word_key(prefix_of(b).c_str()),
                      filled_block(prefix_of(b), 2000 + 500 * b)});
  }
  const std::string dictionary = make_dictionary(blocks);
  std::vector<std::pair<char, std::string>> spread, many;
  for (int b = 0; b < 6; ++b) spread.emplace_back('A', prefix_of(b) + "zz");
  for (int n = 0; n < 400; ++n) {
    many.emplace_back('A', prefix_of(n / 80) + "zz" +
                               static_cast<char>('a' + n % 80 / 26) +
                               static_cast<char>('a' + n % 26));
  }
  for (const auto& list :
       {std::vector<std::pair<char, std::string>>{}, spread, many}) {
    const int64_t whole = work_of(dictionary, list);
    for (int64_t enough : {int64_t{1}, whole / 2, whole, whole + 1,
                           std::numeric_limits<int64_t>::max()}) {
      SCOPED_TRACE(std::to_string(list.size()) + " records, enough " +
                   std::to_string(enough));
      const int64_t counted = work_of(dictionary, list, enough);
      EXPECT_EQ(counted >= enough, whole >= enough);
      if (whole < enough) {
        EXPECT_EQ(counted, whole);
      }
    }
  }
  const std::string cut = dictionary.substr(0, 5);
  const int64_t records_alone = work_of(cut, many, 1);
  EXPECT_EQ(work_of(cut, many), 0);
  EXPECT_GE(records_alone, 1);
  EXPECT_EQ(work_of(cut, spread, records_alone + 1), 0);
}

TEST(MergeOutcome, MergeWorkFindsBlocksInEverySegment) {
  constexpr int kBlocks = 30;
  constexpr int kLength = 3000;
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < kBlocks; ++b) {
    blocks.push_back({word_key(prefix_of(b).c_str()),
                      filled_block(prefix_of(b), kLength)});
  }
  const std::string dictionary = make_dictionary(blocks);
  ASSERT_GT(dictionary.size(), static_cast<size_t>(kSegmentSize));
  // The last block that begins in the first segment.
  const int before_step = (kSegmentSize - 1 - static_cast<int>(
                               dictionary.size() - kBlocks * kLength)) /
                          kLength;
  const auto in_block = [](int b) {
    return std::make_pair('A', prefix_of(b) + "zz");
  };
  const int64_t none = work_of(dictionary, {});
  const int64_t one = work_of(dictionary, {in_block(0)}) - none;
  ASSERT_GT(one, 0);
  for (int b : {1, before_step, before_step + 1, kBlocks - 1}) {
    SCOPED_TRACE(b);
    EXPECT_EQ(work_of(dictionary, {in_block(b)}) - none, one);
  }
  const int64_t two =
      work_of(dictionary, {in_block(2), in_block(before_step + 2)}) - none;
  const int64_t three_apart =
      work_of(dictionary, {in_block(2), in_block(5)}) - none;
  EXPECT_GT(two, three_apart);
  EXPECT_GT(two, 2 * one);
}

}  // namespace
}  // namespace dorvant::testing
