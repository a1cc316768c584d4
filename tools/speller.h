// A dictionary as the spelling checks ask it: whether it holds a word,
// and the words a misspelling was most likely meant to be. The near words
// need every word of the dictionary decoded; that is done once, at the
// first question that needs it.
#ifndef DORVANT_TOOLS_SPELLER_H_
#define DORVANT_TOOLS_SPELLER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary_file.h"
#include "near_words.h"
#include "word_lookup.h"

namespace dorvant::kalder {

class Speller {
 public:
  virtual ~Speller() = default;
  virtual bool holds(std::string_view word) = 0;
  virtual std::vector<std::string> near(std::string_view word,
                                        size_t limit) = 0;
};

class DictionarySpeller : public Speller {
 public:
  // file must outlive the speller; its layout must have been checked.
  explicit DictionarySpeller(const DictionaryFile& file)
      : file_(file), lookup_(file) {}

  WordLookup& lookup() { return lookup_; }
  bool holds(std::string_view word) override { return lookup_.holds(word); }
  std::vector<std::string> near(std::string_view word, size_t limit) override;

 private:
  const DictionaryFile& file_;
  WordLookup lookup_;
  std::unique_ptr<NearWords> near_;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_SPELLER_H_
