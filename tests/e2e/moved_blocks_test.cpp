// Blocks moved behind a header that grew, holding every byte value that
// the entry coding writes: the update's KALDER.DIC must be, byte for byte,
// what kalder build makes of the same words, on real files and in memory,
// in process and as the program. A move that read its bytes in text mode
// would stop at the first 0x1A, a prefix count of 26. (The pair 0x0D 0x0A
// cannot stand side by side in a sound block: both are prefix counts, and
// an entry of a count alone spells a leading part of the word before it,
// which cannot follow that word in ascending order; each of the two values
// is there on its own.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dictionary/coding.h"
#include "dictionary/limits.h"
#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/every_byte_dictionary.h"
#include "support/fault_sweep_oracle.h"
#include "support/memory_platform.h"
#include "support/process_runner.h"
#include "support/script_console.h"
#include "support/temp_dir.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

constexpr char kAnswers[] = "c\nn\n";  // the backup beside it, the list kept

int16_t header_field(const std::string& image, size_t at) {
  return static_cast<int16_t>(
      get_fixed16(reinterpret_cast<const uint8_t*>(image.data() + at)));
}

int32_t header_bytes(const std::string& image) {
  return kHeaderFixedBytes + 4 * header_field(image, 0) +
         2 * header_field(image, 2);
}

// The byte values of the blocks, behind the header, that the coder
// writes and that are missing; then those that it never writes and that
// are there.
std::string values_amiss(const std::string& image) {
  bool seen[256] = {};
  for (size_t i = static_cast<size_t>(header_bytes(image)); i < image.size();
       ++i) {
    seen[static_cast<uint8_t>(image[i])] = true;
  }
  std::string missing;
  std::string foreign;
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    if (coding_writes(static_cast<uint8_t>(value)) && !seen[value])
      missing += byte;
    if (!coding_writes(static_cast<uint8_t>(value)) && seen[value])
      foreign += byte;
  }
  if (missing.empty() && foreign.empty()) return "";
  return "missing " + hex(missing) + "; never written but there " +
         hex(foreign);
}

// "" when got and expected hold the same words, else the first that
// differs, short enough to read.
std::string words_disagreement(const std::vector<std::string>& got,
                               const std::vector<std::string>& expected) {
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at])
    ++at;
  if (at == got.size() && at == expected.size()) return "";
  return std::to_string(got.size()) + " words against " +
         std::to_string(expected.size()) + "; word " + std::to_string(at) +
         " is " + (at < got.size() ? "'" + got[at] + "'" : "missing") +
         " against " +
         (at < expected.size() ? "'" + expected[at] + "'" : "none");
}

struct Updated {
  int code = -1;
  std::string output;
  std::string dictionary;
  std::string backup;
};

// One run on platform, its files then read back through read(name).
template <typename Read>
Updated update_on(Platform& platform, Read read) {
  ScriptConsole console(kAnswers);
  Updated updated;
  updated.code = run_update(platform, console);
  updated.output = console.output();
  updated.dictionary = read("KALDER.DIC");
  updated.backup = read("VESKOR.BAK");
  return updated;
}

Updated in_process_on_files(const EveryByteDictionary& input) {
  TempDir dir;
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  PosixPlatform platform(DriveMap{}, dir.path());
  return update_on(platform,
                   [&dir](const char* name) { return dir.read(name); });
}

Updated in_memory(const EveryByteDictionary& input) {
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = input.dictionary;
  platform.files()["KALDER.ADD"] = input.list;
  return update_on(platform, [&platform](const char* name) {
    return platform.contents(name);
  });
}

Updated as_the_program(const EveryByteDictionary& input) {
  TempDir dir;
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  const ProcessResult result = run_dorvant(dir.path(), kAnswers);
  return {result.exit_code, result.out, dir.read("KALDER.DIC"),
          dir.read("VESKOR.BAK")};
}

// What kalder build makes of words.
std::string built_by_kalder(const std::vector<std::string>& words,
                            std::string* problem) {
  TempDir dir;
  std::string list;
  for (const std::string& word : words) list += word + "\n";
  dir.write("words", list);
  ProcessRequest request;
  request.program = kalder_binary();
  request.args = {"build", "-q", "-o", "built.dic", "words"};
  request.dir = dir.path();
  request.timeout_seconds = 60;
  const ProcessResult result = run_process(request);
  if (result.exit_code != 0) *problem = "kalder build: " + result.err;
  return dir.read("built.dic");
}

TEST(MovedBlocks, EveryByteValueTheCodingWritesIsMovedWhole) {
  const EveryByteDictionary& input = every_byte_dictionary();
  ASSERT_EQ(input.problem, "");
  // The input is what it claims: its last block just short of 64 KiB, one
  // wrap entry, and every value the coder writes in its blocks.
  ASSERT_EQ(input.last_block_start, 65535);
  ASSERT_EQ(header_field(input.dictionary, 2), 1);
  ASSERT_EQ(values_amiss(input.dictionary), "");
  ASSERT_EQ(words_disagreement(dictionary_words(input.dictionary), input.words),
            "");

  std::string problem;
  const std::string expected = built_by_kalder(input.words_after, &problem);
  ASSERT_EQ(problem, "");
  // After the update the blocks reach a second segment, behind a header
  // two bytes longer: every block has moved.
  ASSERT_EQ(header_field(expected, 2), 2);
  ASSERT_EQ(header_bytes(expected), header_bytes(input.dictionary) + 2);
  ASSERT_EQ(values_amiss(expected), "");

  struct Driver {
    const char* name;
    std::function<Updated(const EveryByteDictionary&)> run;
  } drivers[] = {
      {"in process on real files", in_process_on_files},
      {"in process on files in memory", in_memory},
      {"the dorvant program", as_the_program},
  };
  for (const Driver& driver : drivers) {
    SCOPED_TRACE(driver.name);
    const Updated updated = driver.run(input);
    EXPECT_EQ(updated.code, 0) << updated.output;
    EXPECT_EQ(first_difference(updated.dictionary, expected), "");
    EXPECT_EQ(first_difference(updated.backup, input.dictionary), "");
    EXPECT_EQ(dictionary_problems(updated.dictionary),
              std::vector<std::string>{});
    EXPECT_EQ(words_disagreement(dictionary_words(updated.dictionary),
                                 input.words_after),
              "");
    EXPECT_EQ(
        changes_disagreement(input.words, dictionary_words(updated.dictionary),
                             updated.output),
        "");
  }
}

}  // namespace
}  // namespace dorvant::testing
