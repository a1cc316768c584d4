#include "word_lookup.h"

#include <cstring>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/limits.h"
#include "text_words.h"
#include "word_list.h"

namespace dorvant::kalder {
namespace {

// Whether the format could hold word as it is: 1 to 40 literal bytes.
bool storable_as_given(std::string_view word) {
  if (word.empty() || word.size() > static_cast<size_t>(kMaxWordLength)) {
    return false;
  }
  for (const char c : word) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < kLowestLiteral || byte >= kLowestFragment) return false;
  }
  return true;
}

}  // namespace

bool WordLookup::blocks_needed(const std::vector<std::string>& words,
                               std::vector<uint16_t>& keys) {
  if (words.size() >= kManyWords) return false;
  keys.clear();
  for (const std::string& word : words) {
    // holds() asks for the word and, with typographic apostrophes, for its
    // plain form too.
    std::string forms[2] = {word, with_plain_apostrophes(word)};
    for (const std::string& form : forms) {
      const std::string stored = stored_form(form);
      // holds() looks for such a word as given when its block lacks it.
      if (stored != form && storable_as_given(form)) return false;
      if (!stored.empty() &&
          stored.size() <= static_cast<size_t>(kMaxWordLength)) {
        keys.push_back(word_key(stored.c_str()));
      }
    }
  }
  return true;
}

void WordLookup::expect(size_t count) {
  expected_ += count;
  if (expected_ >= kManyWords) every_word();
}

bool WordLookup::holds(std::string_view word) {
  // A typographic apostrophe (U+2019, U+2018) is the apostrophe that the
  // dictionary stores.
  if (word.find('\xE2') != std::string_view::npos) {
    const std::string plain = with_plain_apostrophes(word);
    if (plain != word && holds_as_written(plain)) return true;
  }
  return holds_as_written(word);
}

WordLookup::Fetch WordLookup::fetch_slot(std::string_view word) const {
  if (set_ == nullptr) return {};
  // The form that holds() looks for first.
  const std::string stored = stored_form(word);
  if (stored.empty() || stored.size() > static_cast<size_t>(kMaxWordLength)) {
    return {};
  }
  return {set_->fetch_slot(stored), true};
}

void WordLookup::fetch_letters(const Fetch& fetch) const {
  if (fetch.started && set_ != nullptr) set_->fetch_letters(fetch.hash);
}

bool WordLookup::holds_as_written(std::string_view word) {
  const std::string stored = stored_form(word);
  if (!stored.empty()) {
    const bool found = set_ != nullptr
                           ? set_->find(stored) == Placed::kInItsBlock
                           : in_its_block(stored);
    if (found) return true;
  }
  if (stored == word || !storable_as_given(word)) return false;
  return every_word().find(word) != Placed::kNowhere;
}

bool WordLookup::in_its_block(const std::string& stored) const {
  if (stored.size() > static_cast<size_t>(kMaxWordLength)) return false;
  const int16_t b = find_block(file_.index, word_key(stored.c_str()));
  if (b < 0) return false;
  // The whole block, as the WordSet holds it, even when its words are out
  // of order.
  WordBuffers words;
  bool found = false;
  walk_block(file_, b, words, [&](const char* entry_word, int32_t) {
    found = std::strcmp(entry_word, stored.c_str()) == 0;
    return !found;
  });
  return found;
}

const WordSet& WordLookup::every_word() {
  if (set_ == nullptr) {
    set_ = std::make_unique<WordSet>(WordSet::of_dictionary(file_));
  }
  return *set_;
}

}  // namespace dorvant::kalder
