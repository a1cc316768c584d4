// The checker's account of an entry that cannot be decoded: the fault the
// decoder met, at the byte where it met it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "support/dictionary_image.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// The checker's problems of a dictionary file of these bytes, described.
std::vector<std::string> problems_of(const std::string& bytes) {
  TempDir dir;
  dir.write("KALDER.DIC", bytes);
  kalder::DictionaryFile file;
  std::string error;
  if (!kalder::load_dictionary(dir.file("KALDER.DIC"), file, &error)) {
    return {error};
  }
  std::vector<std::string> problems;
  for (const kalder::Problem& problem : kalder::check_dictionary(file)) {
    problems.push_back(kalder::describe(problem));
  }
  return problems;
}

TEST(DictionaryChecker, UndecodableEntriesNameTheirFault) {
  // Header 6 + 4 * 2 + 2 = 16 bytes: block 1 begins at 20, after "cat".
  struct Case {
    const char* what;
    std::string block;
    std::string problem;
  } cases[] = {
      {"no fragment code", from_hex("00 64 6F 01 E2"),
       "block 1, byte 23: entry cannot be decoded: byte 226 at 24 is no "
       "fragment code"},
      {"prefix count past the word before", from_hex("00 64 6F 05 67"),
       "block 1, byte 23: entry cannot be decoded: prefix count 5 is larger "
       "than the word before, 'do'"},
      {"more than 40 letters", from_hex("00 64 80 80 80 80 61 62 63 64"),
       "block 1, byte 20: entry cannot be decoded: the word would have more "
       "than 40 letters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(problems_of(make_dictionary(
                  {{729, from_hex("00 63 61 74")}, {2916, c.block}})),
              std::vector<std::string>{c.problem});
  }
}

TEST(DictionaryChecker, RepeatedEmptyWordsAreOutOfOrder) {
  // Three entries of count 0 and no letter: three empty words.
  EXPECT_EQ(problems_of(make_dictionary({{729, from_hex("00 00 00")}})),
            (std::vector<std::string>{
                          "block 0, byte 13: word '' does not come after ''",
                          "block 0, byte 14: word '' does not come after ''"}));
}

TEST(DictionaryChecker, WordsOfOtherBytesAreOrderedOnlyWithinTheirBlock) {
  // A key orders words by their letters only in stored form: "Z" (a
  // capital) may stand in a block after one that holds "cat", as an update
  // leaves it, but within a block the byte order holds for every word.
  struct Case {
    const char* what;
    std::string first_block;
    std::vector<std::string> problems;
  } cases[] = {
      {"a capital in the next block", from_hex("00 4E 00 63 61 74"), {}},
      {"stored words across blocks", from_hex("00 63 61 74"), {}},
      {"a capital after a word of its block", from_hex("00 63 61 74 00 4E"),
       {"block 0, byte 20: word 'N' does not come after 'cat'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(problems_of(make_dictionary(
                  {{729, c.first_block}, {10206, from_hex("00 5A")}})),
              c.problems);
  }
  // Stored words keep the byte order across blocks.
  EXPECT_EQ(problems_of(make_dictionary(
                {{729, from_hex("00 64 6F 67")}, {2916, from_hex("00 63 61 74")}})),
            (std::vector<std::string>{
                "block 0, byte 16: word 'dog' has key 3328, outside the block's "
                "range 729 to 2915",
                "block 1, byte 20: word 'cat' does not come after 'dog'",
                "block 1, byte 20: word 'cat' has key 2234, outside the block's "
                "range 2916 to the end"}));
}

}  // namespace
}  // namespace dorvant::testing
