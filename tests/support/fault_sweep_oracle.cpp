/*
 * Judges a dictionary image held in memory, without touching the disk. The image is loaded through
 * an in-memory platform into the form the kalder checker takes; from there one path collects the
 * checker's problems as text and another walks the blocks to list their words. The model
 * comparison joins both paths, so an image with a bad header or layout yields its problems and
 * also an empty word list. The last function needs no image: it replays a run's messages over the
 * old words and compares the result with the new ones.
 */
#include "support/fault_sweep_oracle.h"

#include <algorithm>
#include <set>

#include "dictionary/block_index.h"
#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "platform/file.h"
#include "support/memory_platform.h"
#include "support/run_texts.h"

namespace dorvant::testing {
namespace {

// The image as the kalder tool holds a file, read through the run's own
// header reader.
kalder::DictionaryFile load_image(const std::string& image) {
  kalder::DictionaryFile file;
  file.bytes.assign(image.begin(), image.end());
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = image;
  File source;
  file.header_read =
      platform.open_read("KALDER.DIC", ReadMode::kBinary, &source).ok() &&
      read_header_fields(source, file.index).ok();
  // The starts are worked out from the index that the header read has just filled, so they are
  // left alone when that read failed. Callers must test header_read before they use them.
  if (file.header_read) block_starts(file.index, file.starts);
  return file;
}

bool starts_with(const std::string& text, const std::string& head) {
  // A text shorter than head compares unequal and gives false; position 0 is valid even for an
  // empty text.
  return text.compare(0, head.size(), head) == 0;
}

}  // namespace

std::vector<std::string> dictionary_problems(const std::string& image) {
  std::vector<std::string> described;
  for (const kalder::Problem& problem : kalder::check_dictionary(load_image(image))) {
    described.push_back(kalder::describe(problem));
  }
  return described;
}

std::vector<std::vector<std::string>> dictionary_blocks(
    const std::string& image) {
  const kalder::DictionaryFile file = load_image(image);
  std::vector<std::vector<std::string>> blocks;
  LayoutProblem problem;
  // The layout must pass before any block is walked, since the walk relies on the index.
  if (!file.header_read ||
      !check_layout(file.index, static_cast<int32_t>(image.size()), &problem)) {
    return blocks;
  }
  WordBuffers buffers;
  for (int b = 0; b < file.index.block_count; ++b) {
    // Added before the walk, so that a block yielding no words still keeps its place and list b
    // stays block b.
    blocks.emplace_back();
    kalder::walk_block(file, b, buffers, [&](const char* word, int32_t) {
      blocks.back().emplace_back(word);
      return true;
    });
  }
  return blocks;
}

std::vector<std::string> dictionary_words(const std::string& image) {
  std::vector<std::string> words;
  for (const std::vector<std::string>& block : dictionary_blocks(image)) {
    words.insert(words.end(), block.begin(), block.end());
  }
  return words;
}

std::vector<std::string> new_dictionary_problems(
    const std::string& image, const std::vector<std::string>& model) {
  std::vector<std::string> problems = dictionary_problems(image);
  const std::vector<std::string> words = dictionary_words(image);
  // Mismatch is bounded by the shorter list, as it would otherwise read past the end of model.
  const size_t common = std::min(words.size(), model.size());
  const size_t at = static_cast<size_t>(
      std::mismatch(words.begin(), words.begin() + static_cast<long>(common),
                    model.begin())
          .first -
      words.begin());
  const auto quoted = [](const std::vector<std::string>& list, size_t i) {
    return i < list.size() ? "'" + list[i] + "'" : std::string("nothing");
  };
  // Equal up to common is not enough: words {a, b} against model {a, b, c} give at = 2 = common,
  // and the sizes reveal that word 2 is nothing where the model has 'c'. Positions count from 0.
  if (at < common || words.size() != model.size()) {
    problems.push_back("word " + std::to_string(at) + " of " +
                       std::to_string(words.size()) + " is " +
                       quoted(words, at) + ", where the model's " +
                       std::to_string(model.size()) + " words have " +
                       quoted(model, at));
  }
  return problems;
}

std::string changes_disagreement(const std::vector<std::string>& old_words,
                                 const std::vector<std::string>& new_words,
                                 const std::string& output) {
  // Stays unchanged while expected follows the messages, so each report is judged by the words
  // held before the run, whatever was reported earlier.
  const std::set<std::string> old_set(old_words.begin(), old_words.end());
  std::set<std::string> expected = old_set;
  const std::string present = " *** Word already in dictionary";
  const std::string absent = " *** not in dictionary. Cannot delete.";
  // Every message begins with its own line feed; a list word holds none.
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start + 1);
    if (end == std::string::npos) end = output.size();
    // Here start stands on a line feed and end on the next one or the end of output. In "\n
    // Adding cat\nDeleting dog" they are 0 and 13, which gives the 12 characters of "  Adding
    // cat".
    const std::string message = output.substr(start + 1, end - start - 1);
    start = end;
    if (starts_with(message, "  Adding ")) {
      const std::string word = message.substr(9);
      if (old_set.count(word) != 0) return "added a word it held: " + word;
      expected.insert(word);
    } else if (starts_with(message, "Deleting ")) {
      const std::string word = message.substr(9);
      if (old_set.count(word) == 0) return "deleted a word it lacked: " + word;
      expected.erase(word);
    } else if (starts_with(message, " *** ") && ends_with(message, present)) {
      const std::string word =
          message.substr(5, message.size() - 5 - present.size());
      if (old_set.count(word) == 0) return "reported as held, but absent: " + word;
    } else if (starts_with(message, " *** ") && ends_with(message, absent)) {
      const std::string word =
          message.substr(5, message.size() - 5 - absent.size());
      if (old_set.count(word) != 0) return "reported as absent, but held: " + word;
    }
  }
  // Words in stored form keep the byte order across blocks; a word with
  // other bytes (written by another program) is ordered only within its
  // block, which the dictionary check sees to.
  std::vector<std::string> stored_words;
  for (const std::string& word : new_words) {
    if (is_stored_form(word.c_str())) stored_words.push_back(word);
  }
  if (!std::is_sorted(stored_words.begin(), stored_words.end())) {
    return "the new words are out of order";
  }
  // Sorting lets equal neighbours pass, so repeats show only in the set being smaller than the
  // list.
  const std::set<std::string> new_set(new_words.begin(), new_words.end());
  if (new_set.size() != new_words.size()) return "a new word is repeated";
  for (const std::string& word : expected) {
    if (new_set.count(word) == 0) return "missing from the new dictionary: " + word;
  }
  // The loop above finds lost words only; this one finds extra words.
  for (const std::string& word : new_set) {
    if (expected.count(word) == 0) return "not expected in the new dictionary: " + word;
  }
  return "";
}

}  // namespace dorvant::testing
