/*
 * Turns list text into words in stored form and stored words back into readable ones.
 * read_word_list takes the whole text from read_text, splits it with for_each_line and puts each
 * line through stored_form, keeping the words that fit. Words are appended in the order of the
 * list, repeats included; sort_unique is a separate step for callers that need them ordered.
 */
#include "word_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"

namespace dorvant::kalder {

std::string stored_form(std::string_view text) {
  // The buffer is one byte longer than text; pop_back drops that byte again, so that size() counts
  // only the letters.
  std::string word(text.size() + 1, '\0');
  if (!dorvant::stored_form(reinterpret_cast<const uint8_t*>(text.data()),
                            text.size(), word.data())) {
    return "";
  }
  word.pop_back();
  return word;
}

std::string written_form(std::string_view stored) {
  std::string word(stored);
  // Only places two and three are looked at: "weqd" becomes "we'd", while "equal" keeps its q
  // because a u follows. A q that ends the word there counts as an apostrophe too.
  for (size_t i = 1; i < 3 && i < word.size(); ++i) {
    if (word[i] == 'q' && (i + 1 == word.size() || word[i + 1] != 'u')) {
      word[i] = '\'';
    }
  }
  return word;
}

bool read_text(Platform& platform, const std::string& path,
               std::string& text, std::string* reason) {
  uint8_t chunk[32768];
  if (path == "-") {
    // Standard input is the caller's, not a file that kalder opens.
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
      // Text is appended, here and below, so whatever the caller's string already holds stays in
      // front.
      text.append(reinterpret_cast<const char*>(chunk), got);
    }
    if (!std::ferror(stdin)) return true;
    if (reason != nullptr) *reason = "standard input cannot be read";
    return false;
  }
  // A pipe or a FIFO named as a file (/dev/stdin, <(...)) is read as well.
  File in;
  const Status opened =
      platform.files.open_read(path.c_str(), ReadMode::kStream, &in);
  if (!opened.ok()) {
    if (reason != nullptr) *reason = opened.reason();
    return false;
  }
  int32_t got = 0;
  Status read;
  // The loop ends on a failure or on a read of no bytes, the end of the input; the status left in
  // read tells which. After a failure, text keeps what was read before it.
  while ((read = in.read(chunk, sizeof chunk, &got)).ok() && got > 0) {
    text.append(reinterpret_cast<const char*>(chunk),
                static_cast<size_t>(got));
  }
  if (!read.ok() && reason != nullptr) *reason = read.reason();
  in.close();  // only read: its close loses nothing
  return read.ok();
}

bool read_word_list(Platform& platform, const std::string& path,
                    std::vector<std::string>& words,
                    const MessageStream* diagnostics,
                    long* skipped, std::string* reason) {
  std::string text;
  // The text is read in full before any line is looked at, so a failed read adds no words.
  if (!read_text(platform, path, text, reason)) return false;
  const std::string name = path == "-" ? "(standard input)" : path;
  for_each_line(text, [&](std::string_view line, long line_number) {
    // Blank lines are not counted as skipped, but they still advance the line number that a report
    // shows.
    if (line.empty()) return;
    std::string word = stored_form(line);
    std::string why;
    if (word.empty()) {
      why = "not a word";
    } else if (word.size() > static_cast<size_t>(kMaxWordLength)) {
      why = "more than " + std::to_string(kMaxWordLength) + " letters";
    }
    if (!why.empty()) {
      if (skipped != nullptr) ++*skipped;
      // A skipped line is counted even when there is no stream to report it on.
      if (diagnostics != nullptr) {
        const std::string shown = diagnostics->shown(line);
        std::fprintf(diagnostics->stream(), "%s:%ld: %s, skipped: %.*s\n",
                     diagnostics->shown(name).c_str(), line_number,
                     why.c_str(),
                     static_cast<int>(shown.size()), shown.data());
      }
      return;
    }
    words.push_back(std::move(word));
  });
  return true;
}

void sort_unique(std::vector<std::string>& words) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values, as the dictionary does.
  std::sort(words.begin(), words.end());
  // unique drops only neighbouring repeats, which is why the sort must come first.
  words.erase(std::unique(words.begin(), words.end()), words.end());
}

}  // namespace dorvant::kalder
