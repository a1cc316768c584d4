#include "dictionary_checker.h"

#include <cstring>
#include <optional>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"

namespace dorvant::kalder {
namespace {

std::string quoted(const char* word) { return std::string("'") + word + "'"; }

// The word before the one being checked, and what the order check may
// assume of it.
struct LastWord {
  std::optional<std::string> word;  // none before the first word
  int block = -1;
  bool stored = true;
};

std::string why_malformed(const DictionaryFile& file, int b,
                          const EntryFaultAt& fault, const WordBuffers& words) {
  const int32_t at = block_begin(file, b) + fault.position;
  switch (fault.kind) {
    case EntryFault::kPrefixTooLong:
      return "prefix count " + std::to_string(file.bytes[at]) +
             " is larger than the word before, " + quoted(words.current_word);
    case EntryFault::kNoFragmentCode:
      return "byte " + std::to_string(file.bytes[at]) + " at " +
             std::to_string(at) + " is no fragment code";
    case EntryFault::kPastBlock:
      return "the entry begins past the block's end";
    case EntryFault::kNone:
    case EntryFault::kWordTooLong:
      break;
  }
  return "the word would have more than " + std::to_string(kMaxWordLength) +
         " letters";
}

void check_block(const DictionaryFile& file, int b, WordBuffers& words,
                 LastWord& last,
                 std::vector<Problem>& problems,
                 CheckNotes& notes) {
  const BlockIndex& index = file.index;
  const uint16_t low = index.block_keys[b];
  const bool last_block = b + 1 == index.block_count;
  const uint16_t high = last_block ? 0 : index.block_keys[b + 1];
  const int32_t begin = block_begin(file, b);
  auto report = [&](int32_t position, std::string text) {
    problems.push_back(Problem{b, position, std::move(text)});
  };

  if (block_end(file, b) > begin && file.bytes[begin] >= 1 &&
      file.bytes[begin] < kLowestLiteral) {
    report(begin, "first entry has prefix count " +
                      std::to_string(file.bytes[begin]) +
                      "; a block's first entry must hold a whole word");
  }
  EntryFaultAt fault;
  const int32_t malformed = walk_block(
      file, b, words,
      [&](const char* word, int32_t position) {
        // Other programs may store capitals, digits and other bytes; no
        // update list can name such a word, so its key is never looked for.
        const bool stored = is_stored_form(word);
        if (!stored) {
          if (notes.foreign_words++ == 0) {
            notes.first_foreign = Problem{b, position, word};
          }
        }
        // Within a block the words stand in byte order. Across blocks the
        // order is the keys', which agrees with the byte order only for
        // words in stored form: a word with other bytes may stand before or
        // after the words of a neighbouring block. An empty word is a word
        // too: two of them are a repeat.
        const bool comparable =
            last.block == b || (stored && last.stored);
        if (last.word && comparable &&
            std::strcmp(last.word->c_str(), word) >= 0) {
          report(position, "word " + quoted(word) + " does not come after " +
                               quoted(last.word->c_str()));
        }
        const uint16_t key = word_key(word);
        if (stored && (key < low || (!last_block && key >= high))) {
          report(position, "word " + quoted(word) + " has key " +
                               std::to_string(key) +
                               ", outside the block's range " +
                               std::to_string(low) + " to " +
                               (last_block ? std::string("the end")
                                           : std::to_string(high - 1)));
        }
        last = LastWord{word, b, stored};
        return true;
      },
      &fault);
  if (malformed >= 0) {
    report(malformed,
           "entry cannot be decoded: " + why_malformed(file, b, fault, words));
    // The rest of the block cannot be found without this entry's end; the
    // next block starts from a whole word.
    words = WordBuffers{};
  }
}

}  // namespace

std::vector<Problem> check_dictionary(const DictionaryFile& file,
                                      CheckNotes* notes) {
  std::vector<Problem> problems;
  CheckNotes unused;
  if (notes == nullptr) notes = &unused;
  *notes = CheckNotes{};
  LayoutProblem layout;
  const bool sound = check_layout(
      file.index, static_cast<int32_t>(file.bytes.size()), &layout);
  if (!sound || !file.header_read) {
    problems.push_back(Problem{
        layout.block, layout.position,
        layout.text[0] ? layout.text : "header is cut short"});
    return problems;
  }
  WordBuffers words;
  LastWord last;
  for (int b = 0; b < file.index.block_count; ++b) {
    check_block(file, b, words, last, problems, *notes);
  }
  return problems;
}

bool check_first_key(const DictionaryFile& file, Problem* problem) {
  if (!file.header_read || file.index.block_count < 1 ||
      file.index.block_keys[0] <= kFirstLetterKey) {
    return true;
  }
  *problem = Problem{
      -1, kHeaderFixedBytes,
      "first block key " + std::to_string(file.index.block_keys[0]) +
          " is above " + std::to_string(kFirstLetterKey) +
          ", the key of 'a': words with a lower key have no block"};
  return false;
}

std::string describe(const Problem& problem) {
  const std::string where =
      problem.block < 0 ? std::string("header")
                        : "block " + std::to_string(problem.block);
  return where + ", byte " + std::to_string(problem.position) + ": " +
         problem.text;
}

}  // namespace dorvant::kalder
