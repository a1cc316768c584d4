// Helpers for the merge tests: blocks made from words, blocks of an exact
// length, one whole update run in process, and the new dictionary read
// back, checked and listed.
#ifndef DORVANT_TESTS_UNIT_MERGE_FIXTURE_H_
#define DORVANT_TESTS_UNIT_MERGE_FIXTURE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/fault_platform.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "support/temp_dir.h"

namespace dorvant::testing {

// Entry bytes of word coded after before.
inline std::string coded(const std::string& before, const std::string& word) {
  uint8_t entry[kEncodedEntrySize];
  uint16_t length = encode_entry(before.c_str(), word.c_str(), entry);
  return std::string(reinterpret_cast<char*>(entry), length);
}

// A block of sorted words: the first a whole word in plain letters, each
// other coded after the one before.
inline std::string block_of(const std::vector<std::string>& words) {
  std::string bytes;
  for (size_t i = 0; i < words.size(); ++i) {
    bytes += i == 0 ? std::string(1, '\0') + words[0]
                    : coded(words[i - 1], words[i]);
  }
  return bytes;
}

// A block of exactly length bytes (at least 16) of words that begin with
// prefix (three letters), each followed by a letter from 'a' to 'y', so a
// word prefix + "z..." comes after all of them. The words go to words.
// A three-letter prefix of its own for block i ("baa", "bab", ...), so
// that the words of each block share a key range.
inline std::string prefix_of(int i) {
  return std::string{'b', static_cast<char>('a' + i / 25),
                     static_cast<char>('a' + i % 25)};
}

inline std::string filled_block(const std::string& prefix, int length,
                                std::vector<std::string>* words = nullptr) {
  std::vector<std::string> list{prefix + "a"};
  std::string bytes = std::string(1, '\0') + list[0];
  for (int n = 0; length - static_cast<int>(bytes.size()) > 14; ++n) {
    std::string digits(4, 'a');
    for (int v = n, i = 3; i >= 0; --i, v /= 25) {
      digits[static_cast<size_t>(i)] = static_cast<char>('a' + v % 25);
    }
    const std::string word = prefix + digits + "b";
    bytes += coded(list.back(), word);
    list.push_back(word);
  }
  // The last word extends the one before with letters that start no group.
  const int left = length - static_cast<int>(bytes.size());
  std::string pad = list.back() + std::string(static_cast<size_t>(left - 1), 'j');
  bytes += coded(list.back(), pad);
  list.push_back(pad);
  if (words != nullptr) *words = list;
  return bytes;
}

// "" when the two files are equal, else where they first differ and the
// bytes around it, short enough to read in a failure report.
inline std::string first_difference(const std::string& got,
                                    const std::string& expected) {
  if (got == expected) return "";
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
    ++at;
  }
  const size_t from = at < 8 ? 0 : at - 8;
  return "sizes " + std::to_string(got.size()) + " and " +
         std::to_string(expected.size()) + ", first difference at " +
         std::to_string(at) + ": got " + hex(got.substr(from, 24)) +
         ", expected " + hex(expected.substr(from, 24));
}

// The words of a dictionary file, in file order, and its problems as the
// checker reports them.
struct DictionaryView {
  std::vector<std::string> words;
  std::vector<std::string> problems;
  std::vector<size_t> first_word;  // index in words of each block's first
  std::vector<uint16_t> keys;      // block keys
  int32_t starts[kMaxBlocks] = {};
  int32_t file_size = 0;
  int16_t block_count = 0;
  int16_t wrap_count = 0;

  // The block whose key range holds word.
  int block_of_word(const std::string& word) const {
    const uint16_t key = word_key(word.c_str());
    int b = 0;
    while (b + 1 < block_count && keys[static_cast<size_t>(b) + 1] <= key) ++b;
    return b;
  }

  int32_t block_length(int b) const {
    return (b + 1 < block_count ? starts[b + 1] : file_size) - starts[b];
  }
};

inline DictionaryView view_dictionary(const std::string& path) {
  DictionaryView view;
  kalder::DictionaryFile file;
  std::string error;
  PosixPlatform files(DriveMap{});
  if (!kalder::load_dictionary(files, path, file, &error)) {
    view.problems.push_back(error);
    return view;
  }
  for (const kalder::Problem& problem : kalder::check_dictionary(file)) {
    view.problems.push_back(kalder::describe(problem));
  }
  if (!view.problems.empty()) return view;
  view.block_count = file.index.block_count;
  view.wrap_count = file.index.wrap_count;
  view.file_size = static_cast<int32_t>(file.bytes.size());
  WordBuffers words;
  for (int b = 0; b < file.index.block_count; ++b) {
    view.starts[b] = file.starts[b];
    view.first_word.push_back(view.words.size());
    view.keys.push_back(file.index.block_keys[b]);
    kalder::walk_block(file, b, words, [&](const char* word, int32_t) {
      view.words.emplace_back(word);
      return true;
    });
  }
  return view;
}

struct UpdateResult {
  int code = -1;
  std::string output;
  std::string dictionary;  // KALDER.DIC afterwards
  std::vector<OpRecord> log;
};

// One whole run in dir on the files as they stand there, the backup on
// drive C, the list kept. Operation fail_at (counted from 1) gets fault.
inline UpdateResult run_in_process(const TempDir& dir, int fail_at = 0,
                                   Fault fault = Fault::kNone,
                                   const RunOptions& options = RunOptions{}) {
  PosixPlatform posix(DriveMap{}, dir.path());
  FaultPlatform platform(posix);
  platform.fail_at(fail_at, fault);
  ScriptConsole console("c\nn\n");
  UpdateResult result;
  result.code = run_update(platform, console, options);
  result.output = console.output();
  result.dictionary = dir.read("KALDER.DIC");
  result.log = platform.log();
  return result;
}

inline UpdateResult update(const TempDir& dir, const std::string& dictionary,
                           const std::string& list, int fail_at = 0,
                           Fault fault = Fault::kNone) {
  dir.write("KALDER.DIC", dictionary);
  dir.write("KALDER.ADD", list);
  return run_in_process(dir, fail_at, fault);
}

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_UNIT_MERGE_FIXTURE_H_
