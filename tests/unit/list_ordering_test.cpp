// Ordering the records: sorted by word, repeats dropped, the earliest line's
// record kept, each word keyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dictionary/block_index.h"
#include "unit/list_stage.h"

namespace dorvant::testing {
namespace {

using Records = std::vector<std::pair<char, std::string>>;

std::string ordered_output(int count) {
  return kReadingMessage +
         "\nAlphabetizing the list of words in KALDER.ADD ...." +
         "\nTotal word count is: " + std::to_string(count);
}

TEST(OrderRecords, SortsDropsRepeatsAndKeepsTheEarliestLine) {
  struct Case {
    const char* list;
    Records records;
  } cases[] = {
      {"A cat\n", {{'A', "cat"}}},
      {"D cat\nA cat\n", {{'D', "cat"}}},
      {"A cat\nD cat\nA cat\n", {{'A', "cat"}}},
      {"A cat\nA cat\nA cat\nA cat\n", {{'A', "cat"}}},
      {"D Cat\nA cat\n", {{'D', "cat"}}},
      {"A cats\nA cat's\nA cat\n", {{'A', "cat"}, {'A', "cat's"}, {'A', "cats"}}},
      {"A or\nA o'clock\nA opus\n",
       {{'A', "opus"}, {'A', "oqclock"}, {'A', "or"}}},
      {"A dog\nA cat\nA dog\n", {{'A', "cat"}, {'A', "dog"}}},
      {"A qat\nD 'at\n", {{'A', "qat"}}},
      {"D zebra\nA ant\nx\nA zebra\nD b\nA ant\n",
       {{'A', "ant"}, {'D', "b"}, {'D', "zebra"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    ListStageResult result = run_list_stage(c.list);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.records, c.records);
    for (size_t i = 0; i < result.records.size(); ++i) {
      EXPECT_EQ(result.keys[i],
                static_cast<int16_t>(word_key(result.records[i].second.c_str())));
    }
    if (std::string(c.list).find('x') == std::string::npos) {
      EXPECT_EQ(result.output, ordered_output(static_cast<int>(c.records.size())));
    }
  }
}

TEST(OrderRecords, KeysCoverTheWholeLetterRange) {
  ListStageResult result = run_list_stage("A a\nA zzy\nA zz\nA abc\n");
  ASSERT_EQ(result.code, 0);
  Records expected = {{'A', "a"}, {'A', "abc"}, {'A', "zz"}, {'A', "zzy"}};
  EXPECT_EQ(result.records, expected);
  std::vector<int16_t> keys = {729, 786, 19656, 19681};
  EXPECT_EQ(result.keys, keys);
}

// The stored form that a typed word gets.
std::string stored(const std::string& typed) {
  std::string word(typed.size() + 1, '\0');
  EXPECT_TRUE(stored_form(reinterpret_cast<const uint8_t*>(typed.data()),
                          typed.size(), word.data()))
      << typed;
  word.pop_back();
  return word;
}

TEST(OrderRecords, RandomListsComeOutSortedWithoutRepeatsEarliestKept) {
  std::mt19937 random(7);
  // A small alphabet, so that words repeat, and every letter with long
  // words, so that words share long beginnings and runs of one word are
  // spread over the whole list.
  const std::string alphabets[] = {"abqQB'", "abcdefghijklmnopqrstuvwxyzAZ'"};
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    const std::string& alphabet = alphabets[round % 2];
    int lines = std::uniform_int_distribution<int>(1, 500)(random);
    int longest = std::uniform_int_distribution<int>(1, round % 2 ? 30 : 6)(random);
    std::string list;
    std::map<std::string, char> earliest;
    for (int i = 0; i < lines; ++i) {
      int length = std::uniform_int_distribution<int>(1, longest)(random);
      std::string typed;
      // Long words begin alike: the first letters come from the first two.
      for (int j = 0; j < length; ++j) {
        typed += alphabet[random() % (j < length - 2 ? 2 : alphabet.size())];
      }
      char letter = "AaDd"[random() % 4];
      list += std::string(random() % 3, ' ') + letter +
              std::string(random() % 2, ' ') + typed + "\n";
      earliest.emplace(stored(typed), static_cast<char>(letter & ~0x20));
    }
    ListStageResult result = run_list_stage(list);
    ASSERT_EQ(result.code, 0);
    Records expected;
    for (const auto& [word, letter] : earliest) expected.emplace_back(letter, word);
    ASSERT_EQ(result.records, expected);
    for (size_t i = 0; i < result.records.size(); ++i) {
      ASSERT_EQ(result.keys[i],
                static_cast<int16_t>(word_key(result.records[i].second.c_str())));
    }
    EXPECT_EQ(result.output, ordered_output(static_cast<int>(expected.size())));
  }
}

// sort_records against a stable sort by unsigned bytes with the repeats
// then dropped, on words that no list line gives too: bytes above 0x7F,
// words that begin one another across the prefix the sort compares first,
// other bytes behind each word's NUL, and words at the text's very end.
TEST(SortRecords, MatchesAStableSortByUnsignedBytesKeepingEachWordsFirst) {
  struct Record {
    std::string word;
    char letter;
  };
  const auto unsigned_less = [](const Record& a, const Record& b) {
    return std::lexicographical_compare(
        a.word.begin(), a.word.end(), b.word.begin(), b.word.end(),
        [](char x, char y) {
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  };
  const std::string alphabets[] = {"ab", "a\x80\xff", "abz\xe9'", "abcdefghijklmnopqrstuvwxyz"};
  std::mt19937 random(11);
  auto tables = std::make_unique<RecordTables>();
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const std::string& alphabet = alphabets[round % 4];
    const int count = round < 3 ? round : std::uniform_int_distribution<int>(1, kMaxRecords)(random);
    // Words from one stem, cut at every length, so that they share the
    // first six bytes or end within them.
    std::string stem;
    for (int j = 0; j < kMaxListWord; ++j) stem += alphabet[random() % alphabet.size()];
    std::vector<Record> lines;
    for (int i = 0; i < count; ++i) {
      const int length = std::uniform_int_distribution<int>(1, kMaxListWord)(random);
      std::string word = stem.substr(0, length);
      const int changed = std::uniform_int_distribution<int>(0, 3)(random);
      for (int c = 0; c < changed; ++c) {
        word[random() % word.size()] = alphabet[random() % alphabet.size()];
      }
      lines.push_back({word, "AD"[random() % 2]});
    }
    // Each record where the line check leaves it, its letter in front of
    // its word and other bytes behind the word's NUL.
    std::string text;
    std::vector<LineRecord> checked;
    for (int i = 0; i < count; ++i) {
      text += std::string(static_cast<size_t>(i % 3), ' ') + lines[i].letter;
      checked.push_back(line_record(lines[i].word.c_str(),
                                    static_cast<uint16_t>(text.size())));
      text += lines[i].word + '\0' + std::string(static_cast<size_t>(i % 5), static_cast<char>('x' + i % 3));
    }
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    RecordTables& records = *tables;
    records.count = static_cast<int16_t>(count);
    sort_records(bytes.data(), static_cast<uint16_t>(bytes.size()), checked.data(),
                 records);

    std::vector<Record> expected = lines;
    std::stable_sort(expected.begin(), expected.end(), unsigned_less);
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [](const Record& a, const Record& b) { return a.word == b.word; }),
                   expected.end());
    ASSERT_EQ(records.count, static_cast<int16_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(records.words[i], expected[i].word) << i;
      ASSERT_EQ(records.letters[i], expected[i].letter) << i;
      ASSERT_EQ(records.keys[i],
                static_cast<int16_t>(word_key(expected[i].word.c_str()))) << i;
    }
  }
}

}  // namespace
}  // namespace dorvant::testing
