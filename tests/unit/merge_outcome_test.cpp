// The merge pass on its own, in memory: what it reports for each record,
// and the outcome it returns when an operation fails or a block is
// damaged, naming the operation and the file or the block.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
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
  void report(Disposition disposition, const char* word) override {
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
    records->letters[records->count] = letter;
    std::strcpy(records->words[records->count], word.c_str());
    records->keys[records->count] =
        static_cast<int16_t>(word_key(word.c_str()));
    ++records->count;
  }
  return records;
}

// The pass from the bytes of dictionary into an image behind its
// placeholder header, with the records (sorted) of list.
PassResult run_pass(const std::string& dictionary,
                    const std::vector<std::pair<char, std::string>>& list) {
  const std::vector<uint8_t> source(dictionary.begin(), dictionary.end());
  BlockIndex index;
  std::vector<uint8_t> image_bytes(kMaxImageBytes);
  DictionaryImage target{image_bytes.data(), 0};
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
Merged merge_whole(const std::string& dictionary,
                   const std::vector<std::pair<char, std::string>>& list,
                   int32_t gap, int64_t worth_a_thread = -1) {
  const std::unique_ptr<RecordTables> records = tables_of(list);
  std::vector<uint8_t> memory(kMaxImageBytes + source_gap(kMaxRecords));
  std::vector<uint8_t> apart(dictionary.begin(), dictionary.end());
  const uint8_t* source = apart.data();
  if (gap >= 0) {
    std::memcpy(memory.data() + gap, dictionary.data(), dictionary.size());
    source = memory.data() + gap;
  }
  DictionaryImage target{memory.data(), 0};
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
    ahead.start(merge, worth_a_thread);
    result.outcome = ahead.finish(reporter);
  }
  result.image.assign(memory.begin(), memory.begin() + target.length);
  result.reports = reporter.reports;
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
      word += std::string(static_cast<size_t>(kMaxWordLength) - word.size(),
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
  const int32_t records = static_cast<int32_t>(list.size());
  for (int32_t gap : {source_gap(records), growth + 64, int32_t{4096} + 3}) {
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
        merge_whole(dictionary, list, source_gap(records), worth);
    ASSERT_TRUE(ahead.outcome.ok());
    EXPECT_TRUE(ahead.image == expected.image);
    EXPECT_EQ(ahead.reports, expected.reports);
  }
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
    const std::unique_ptr<RecordTables> records = tables_of(list);
    BlockIndex index;
    std::vector<uint8_t> image(kMaxImageBytes);
    DictionaryImage target{image.data(), 0};
    WordBuffers words;
    MergeState state;
    RecordingReporter reporter;
    const MergeContext merge{
        reinterpret_cast<const uint8_t*>(dictionary.data()),
        static_cast<int32_t>(dictionary.size()), target, nullptr, nullptr,
        index, words, merge_records(*records), state, reporter};
    return merge_work(merge);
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

}  // namespace
}  // namespace dorvant::testing

namespace dorvant::testing {
namespace {

// Held reports are told on as they came, each with the very word it came
// with: a record's own word, a word from elsewhere, and reports past the
// records' count.
TEST(MergeOutcome, HeldReportsPassOnEveryReportWithItsOwnWord) {
  struct Told {
    Disposition disposition;
    const char* word;
    bool operator==(const Told&) const = default;
  };
  class PointerReporter : public RecordReporter {
   public:
    void report(Disposition disposition, const char* word) override {
      told.push_back({disposition, word});
    }
    std::vector<Told> told;
  };
  const std::unique_ptr<RecordTables> records =
      tables_of({{'A', "alpha"}, {'D', "beta"}, {'A', "gamma"}});
  const MergeRecords view = merge_records(*records);
  const char elsewhere[] = "beta";  // the same letters, not the record's
  const std::vector<Told> sent = {
      {Disposition::kAdded, view.word(0)},
      {Disposition::kNotInDictionary, elsewhere},
      {Disposition::kBlockFullNotAdded, view.word(2)},
      {Disposition::kDeleted, view.word(1)},  // past the count, a record's
      {Disposition::kBeforeFirstBlock, elsewhere},
  };
  HeldReports held;
  for (int round = 0; round < 2; ++round) {
    held.hold_for(view);
    for (const Told& report : sent) held.report(report.disposition, report.word);
    PointerReporter reporter;
    held.pass_on(reporter);
    EXPECT_EQ(reporter.told, sent);
    // Passed on once: nothing is left for a second time.
    PointerReporter again;
    held.pass_on(again);
    EXPECT_TRUE(again.told.empty());
  }
}

}  // namespace
}  // namespace dorvant::testing
