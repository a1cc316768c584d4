// Whether a dictionary holds a word, as lookup and spell ask it: in the
// stored form that dorvant gives list words, in the block that its key
// selects, where an update looks for it; or else exactly as given,
// anywhere, for the words that other programs store with capitals, digits
// or other bytes.
//
// For many questions the whole dictionary is decoded once into a WordSet;
// for a few, each stored form is looked for by a walk through its block,
// and the WordSet is made only when a word must be looked for as given.
// Both ways give the same answers.
#ifndef DORVANT_TOOLS_WORD_LOOKUP_H_
#define DORVANT_TOOLS_WORD_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary_file.h"
#include "word_set.h"

namespace dorvant::kalder {

class WordLookup {
 public:
  // From this many questions on, decoding the whole dictionary once costs
  // less than a walk through a block for each.
  static constexpr size_t kManyWords = 4000;

  // file must outlive the lookup; its layout must have been checked. A file
  // read in part must hold the blocks of blocks_needed's keys.
  explicit WordLookup(const DictionaryFile& file) : file_(file) {}

  // Whether words, few enough, can be answered from the blocks of their
  // stored forms alone, none of them to be looked for as given; keys then
  // receives the keys of those blocks, for a dictionary read in part.
  static bool blocks_needed(const std::vector<std::string>& words,
                            std::vector<uint16_t>& keys);

  // About count more questions are coming.
  void expect(size_t count);

  // A typographic apostrophe in word counts as the ASCII one.
  bool holds(std::string_view word);
  // Starts, ahead of holds(word), the memory reads that it will wait for,
  // in two steps (WordSet::fetch_slot and fetch_letters): step one gives
  // what step two needs. Nothing is done before the word set is made.
  struct Fetch {
    uint64_t hash = 0;
    bool started = false;
  };
  Fetch fetch_slot(std::string_view word) const;
  void fetch_letters(const Fetch& fetch) const;

 private:
  bool holds_as_written(std::string_view word);
  bool in_its_block(const std::string& stored) const;
  const WordSet& every_word();

  const DictionaryFile& file_;
  size_t expected_ = 0;
  std::unique_ptr<WordSet> set_;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_WORD_LOOKUP_H_
