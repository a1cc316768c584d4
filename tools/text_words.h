// Splitting running text into words for the spelling check: runs of ASCII
// letters and apostrophes, without the apostrophes that open or close a
// quotation.
#ifndef DORVANT_TOOLS_TEXT_WORDS_H_
#define DORVANT_TOOLS_TEXT_WORDS_H_

#include <string>
#include <vector>

namespace dorvant::kalder {

std::vector<std::string> text_words(const std::string& text);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_TEXT_WORDS_H_
