// The merge pass on its own, in memory: what it reports for each record,
// and the outcome it returns when an operation fails or a block is
// damaged, naming the operation and the file or the block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "list/record_tables.h"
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
  std::vector<OpRecord> log;
};

// The pass from VESKOR.BAK (dictionary) into an image behind its
// placeholder header, with the records (sorted) of list; operation fail_at
// of the whole sequence fails with fault.
PassResult run_pass(const std::string& dictionary,
                    const std::vector<std::pair<char, std::string>>& list,
                    int fail_at = 0, Fault fault = Fault::kNone) {
  MemoryPlatform memory;
  memory.files()["VESKOR.BAK"] = dictionary;
  FaultPlatform platform(memory);
  platform.fail_at(fail_at, fault);
  const Handle source = platform.open_read("VESKOR.BAK", ReadMode::kBinary);
  BlockIndex index;
  EXPECT_TRUE(read_header(platform, source, index).ok());
  std::vector<uint8_t> image_bytes(kMaxImageBytes);
  DictionaryImage target{image_bytes.data(), 0};
  start_image(target, index);
  RecordTables records;
  for (const auto& [letter, word] : list) {
    records.letters[records.count] = letter;
    std::strcpy(records.words[records.count], word.c_str());
    records.keys[records.count] = static_cast<int16_t>(word_key(word.c_str()));
    ++records.count;
  }
  std::vector<uint8_t> block_buffer(kBufferSize), output_buffer(kBufferSize);
  WordBuffers words;
  MergeState state;
  RecordingReporter reporter;
  MergeContext merge{platform, source,  target,          block_buffer.data(),
                     output_buffer.data(), index, words,
                     merge_records(records),
                     state,
                     reporter};
  PassResult result;
  result.outcome = merge_pass(merge);
  result.reports = reporter.reports;
  result.log = platform.log();
  platform.close(source);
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

TEST(MergeOutcome, AFailureNamesTheOperationAndTheFile) {
  const PassResult clean = run_pass(kDictionary, kList);
  ASSERT_TRUE(clean.outcome.ok());
  // Block 0 ("cat") begins after the header of 20 bytes; block 2 ("go"),
  // after block 1 passed over, 8 bytes later.
  constexpr int64_t kBlock0 = 20;
  constexpr int64_t kBlock2 = kBlock0 + 8;
  struct Case {
    const char* name;
    OpRole target;
    Fault fault;
    Operation operation;
    RebuildFile side;
  } cases[] = {
      {"size of the source", role(Op::kSize, "VESKOR.BAK"), Fault::kFail,
       Operation::kSize, RebuildFile::kSource},
      {"position of the source", role(Op::kSeek, "VESKOR.BAK"), Fault::kFail,
       Operation::kSeek, RebuildFile::kSource},
      {"a block read", role(Op::kRead, "VESKOR.BAK").at(kBlock0),
       Fault::kFail, Operation::kRead, RebuildFile::kSource},
      {"a later block read short", role(Op::kRead, "VESKOR.BAK").at(kBlock2),
       Fault::kShort, Operation::kRead, RebuildFile::kSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int at = operation_number(clean.log, c.target);
    ASSERT_GT(at, 0) << c.target.describe();
    const PassResult failed = run_pass(kDictionary, kList, at, c.fault);
    EXPECT_EQ(failed.outcome.fault, RebuildFault::kFileOperation);
    EXPECT_FALSE(failed.outcome.status.ok());
    EXPECT_EQ(failed.outcome.status.operation(), c.operation);
    EXPECT_EQ(failed.outcome.file, c.side);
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

}  // namespace
}  // namespace dorvant::testing
