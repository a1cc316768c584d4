#include "dictionary/dictionary_check.h"

#include <cstring>
#include <map>
#include <optional>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"

namespace dorvant {
namespace {

std::string quoted(const char* word) { return std::string("'") + word + "'"; }

// Whether a word's key orders it among the words of letters: its first
// three bytes (all of a shorter word) are lower-case letters. Words in
// stored form are such words; so are words of letters that carry other
// bytes from the fourth place on.
bool has_letter_key(const char* word) {
  int i = 0;
  for (; i < 3 && word[i] != '\0'; ++i) {
    if (word[i] < 'a' || word[i] > 'z') return false;
  }
  return i > 0;
}

size_t shared_letters(const char* a, const char* b) {
  size_t n = 0;
  while (a[n] != '\0' && a[n] == b[n]) ++n;
  return n;
}

// The word before the one being checked, and what the order check may
// assume of it; the words without a letter key seen so far, by block.
struct WordsSeen {
  std::optional<std::string> word;  // none before the first word
  int block = -1;
  bool keyed = true;
  std::map<std::string, int> unkeyed;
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
                 WordsSeen& last,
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
        if (!is_stored_form(word) && word[0] != '\0' &&
            notes.foreign_words++ == 0) {
          notes.first_foreign = Problem{b, position, word};
        }
        // An entry that spells nothing is a stray byte, no word: the order
        // goes on from the word before it.
        if (word[0] == '\0') {
          report(position, "entry spells no letters: an empty word");
          return true;
        }
        // Within a block the words stand in byte order. Across blocks the
        // order is the keys', which agrees with the byte order only for
        // words whose first letters make their key: a word with other bytes
        // there may stand before or after the words of a neighbouring
        // block, but not in two blocks.
        const bool keyed = has_letter_key(word);
        const bool comparable = last.block == b || (keyed && last.keyed);
        const int order = last.word && comparable
                              ? std::strcmp(last.word->c_str(), word)
                              : -1;
        if (order == 0) {
          report(position, "word " + quoted(word) + " is repeated");
        } else if (order > 0) {
          report(position, "word " + quoted(word) + " does not come after " +
                               quoted(last.word->c_str()));
        }
        // A prefix count stops at 38: neighbours that share more lie
        // outside the format, whatever count their entry carries.
        if (last.word && last.block == b) {
          const size_t shared = shared_letters(last.word->c_str(), word);
          if (shared > static_cast<size_t>(kMaxPrefixCount)) {
            report(position, "word " + quoted(word) + " shares " +
                                 std::to_string(shared) +
                                 " letters with the word before, more than " +
                                 std::to_string(kMaxPrefixCount));
          }
        }
        if (!keyed) {
          const auto seen = last.unkeyed.emplace(word, b);
          if (!seen.second && seen.first->second != b) {
            report(position, "word " + quoted(word) +
                                 " is repeated from block " +
                                 std::to_string(seen.first->second));
          }
        }
        const uint16_t key = word_key(word);
        if (keyed && (key < low || (!last_block && key >= high))) {
          report(position, "word " + quoted(word) + " has key " +
                               std::to_string(key) +
                               ", outside the block's range " +
                               std::to_string(low) + " to " +
                               (last_block ? std::string("the end")
                                           : std::to_string(high - 1)));
        }
        last.word = word;
        last.block = b;
        last.keyed = keyed;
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
  const int32_t size = static_cast<int32_t>(file.bytes.size());
  if (size < kHeaderFixedBytes) {
    // Too short to hold the counts: the index holds none of them.
    problems.push_back(Problem{-1, 0, "file of " + std::to_string(size) +
                                          " bytes is too short for a header"});
    return problems;
  }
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
  WordsSeen last;
  for (int b = 0; b < file.index.block_count; ++b) {
    check_block(file, b, words, last, problems, *notes);
  }
  return problems;
}

std::vector<Problem> check_for_user(const DictionaryFile& file,
                                    CheckNotes* notes) {
  std::vector<Problem> problems = check_dictionary(file, notes);
  Problem first_key;
  if (!check_first_key(file, &first_key)) {
    problems.insert(problems.begin(), first_key);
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

}  // namespace dorvant
