#include "text_words.h"

namespace dorvant::kalder {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::vector<std::string> text_words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_letter(text[i]) && text[i] != '\'') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && (is_letter(text[end]) || text[end] == '\'')) {
      ++end;
    }
    size_t first = i;
    size_t last = end;
    while (first < last && text[first] == '\'') ++first;
    while (last > first && text[last - 1] == '\'') --last;
    if (first < last) words.push_back(text.substr(first, last - first));
    i = end;
  }
  return words;
}

}  // namespace dorvant::kalder
