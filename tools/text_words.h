// Splitting running text into words for the spelling check. A word is a
// run of letters and apostrophes, without the apostrophes that open or
// close a quotation. Letters are the ASCII letters and every character
// outside ASCII that is no space, punctuation or symbol of the common
// ranges, so that a word of UTF-8 text with an accented letter stays one
// word. A byte that is no valid UTF-8 counts as a letter. The typographic
// quotes U+2018 and U+2019 act as apostrophes.
#ifndef DORVANT_TOOLS_TEXT_WORDS_H_
#define DORVANT_TOOLS_TEXT_WORDS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvant::kalder {

// Finds the next word of text from position on: sets word to it, moves
// position past it and returns true; returns false when no word is left.
bool next_text_word(std::string_view text, size_t& position,
                    std::string_view& word);

// The word with each typographic apostrophe (U+2019, U+2018) as an ASCII
// apostrophe.
std::string with_plain_apostrophes(std::string_view word);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_TEXT_WORDS_H_
