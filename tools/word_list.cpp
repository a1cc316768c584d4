#include "word_list.h"

#include <algorithm>
#include <cerrno>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"

namespace dorvant::kalder {

std::string stored_form(std::string_view text) {
  std::string word(text.size() + 1, '\0');
  if (!dorvant::stored_form(reinterpret_cast<const uint8_t*>(text.data()),
                            text.size(), word.data())) {
    return "";
  }
  word.pop_back();
  return word;
}

bool read_text(const std::string& path, std::string& text, int* error) {
  errno = 0;
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    if (error != nullptr) *error = errno;
    return false;
  }
  char chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    text.append(chunk, got);
  }
  const bool ok = !std::ferror(in);
  if (!ok && error != nullptr) *error = errno;
  if (in != stdin) std::fclose(in);
  return ok;
}

bool read_word_list(const std::string& path, std::vector<std::string>& words,
                    std::FILE* diagnostics, long* skipped, int* error) {
  std::string text;
  if (!read_text(path, text, error)) return false;
  const std::string name = path == "-" ? "(standard input)" : path;
  size_t start = 0;
  long line_number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_number;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string word = stored_form(line);
    std::string why;
    if (word.empty()) {
      why = "not a word";
    } else if (word.size() > static_cast<size_t>(kMaxWordLength)) {
      why = "more than " + std::to_string(kMaxWordLength) + " letters";
    }
    if (!why.empty()) {
      if (skipped != nullptr) ++*skipped;
      if (diagnostics != nullptr) {
        std::fprintf(diagnostics, "%s:%ld: %s, skipped: %s\n", name.c_str(),
                     line_number, why.c_str(), line.c_str());
      }
      continue;
    }
    words.push_back(std::move(word));
  }
  return true;
}

void sort_unique(std::vector<std::string>& words) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values, as the dictionary does.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
}

}  // namespace dorvant::kalder
