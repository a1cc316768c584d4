/*
 * Answers requests for near words from a NearWords that is built out of the whole dictionary at
 * the first request and kept in near_.
 */
#include "speller.h"

#include "word_list.h"

namespace dorvant::kalder {

std::vector<std::string> DictionarySpeller::near(std::string_view word,
                                                 size_t limit) {
  if (near_ == nullptr) {
    std::vector<std::string> words;
    int block = 0;
    // A damaged dictionary offers the words before the damage.
    walk_dictionary(file_, &block,
                    [&words](const char* entry) {
                      words.push_back(written_form(entry));
                    });
    // near_ takes over the decoded words, so later calls skip the walk.
    near_ = std::make_unique<NearWords>(std::move(words));
  }
  return near_->near(word, limit);
}

}  // namespace dorvant::kalder
