/*
 * Cuts UTF-8 text into words in a single pass forward. character_at sorts the character at a
 * position into letter, apostrophe or other and gives its length in bytes; next_text_word steps by
 * those lengths and gathers runs of the first two kinds. The caller keeps the position between
 * calls, and each word found is a view into the caller's text, valid only as long as that text.
 */
#include "text_words.h"

#include <cstdint>

namespace dorvant::kalder {
namespace {

enum class Kind { kLetter, kApostrophe, kOther };

struct Character {
  Kind kind;
  size_t bytes;
};

// Spaces, punctuation and symbols outside ASCII that separate words.
bool separates(uint32_t code) {
  return (code >= 0x80 && code <= 0xBF) ||   // Latin-1 controls, NBSP, «, ¿
         code == 0xD7 || code == 0xF7 ||     // ×, ÷
         (code >= 0x2000 && code <= 0x2BFF) ||  // punctuation, symbols
         (code >= 0x3000 && code <= 0x303F) ||  // CJK punctuation
         code == 0xFEFF ||                      // byte order mark
         (code >= 0xFE30 && code <= 0xFE4F) ||
         (code >= 0xFF00 && code <= 0xFF0F);
}

// The UTF-8 sequence at text[i], or one byte when it is not valid.
Character character_at(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) {
    return static_cast<uint8_t>(text[k]);
  };
  const uint8_t lead = byte(i);
  if (lead < 0x80) {
    if ((lead >= 'a' && lead <= 'z') || (lead >= 'A' && lead <= 'Z')) {
      return {Kind::kLetter, 1};
    }
    return {lead == '\'' ? Kind::kApostrophe : Kind::kOther, 1};
  }
  size_t length = 0;
  uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {Kind::kLetter, 1};
  }
  // A sequence cut off by the end of the text counts as a one-byte letter, so nothing past the end
  // is read.
  if (i + length > text.size()) return {Kind::kLetter, 1};
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {Kind::kLetter, 1};
    // Each following byte adds six bits: E2 80 99 gives 0x2, then 0x80, then 0x2019.
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  if (code == 0x2018 || code == 0x2019) return {Kind::kApostrophe, length};
  return {separates(code) ? Kind::kOther : Kind::kLetter, length};
}

}  // namespace

bool next_text_word(std::string_view text, size_t& position,
                    std::string_view& word) {
  while (position < text.size()) {
    Character c = character_at(text, position);
    if (c.kind == Kind::kOther) {
      position += c.bytes;
      continue;
    }
    // A run of letters and apostrophes; the apostrophes at either end are
    // quotation marks.
    size_t first = position;
    // For 'don't' in quotes, first moves to 1 at the d and last ends at 6 after the t; the inner
    // apostrophe stays because a letter follows it, and the closing one never moves last.
    size_t last = position;  // just after the run's last letter
    bool lettered = false;
    while (position < text.size() && c.kind != Kind::kOther) {
      if (c.kind == Kind::kLetter) {
        if (!lettered) first = position;
        lettered = true;
        last = position + c.bytes;
      }
      position += c.bytes;
      // character_at reads its lead byte unchecked, so it must not be called at the end of the
      // text.
      if (position < text.size()) c = character_at(text, position);
    }
    // A run of apostrophes alone is no word; the search goes on after it.
    if (lettered) {
      word = text.substr(first, last - first);
      return true;
    }
  }
  return false;
}

std::string with_plain_apostrophes(std::string_view word) {
  std::string plain;
  plain.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    // Both quotes share the bytes E2 80 and differ only in the third, so three bytes must remain.
    if (i + 2 < word.size() && word[i] == '\xE2' && word[i + 1] == '\x80' &&
        (word[i + 2] == '\x98' || word[i + 2] == '\x99')) {
      plain += '\'';
      i += 2;
    } else {
      plain += word[i];
    }
  }
  return plain;
}

}  // namespace dorvant::kalder
