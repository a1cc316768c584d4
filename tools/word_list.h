// Word lists for the kalder tool: lines read from files or standard input,
// words put in the stored form the update run gives list words (lower
// case; an apostrophe in the first three places as 'q').
#ifndef DORVANT_TOOLS_WORD_LIST_H_
#define DORVANT_TOOLS_WORD_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal_text.h"

namespace dorvant::kalder {

// The stored form of text, or "" when it holds a character other than an
// ASCII letter or an apostrophe (or is empty).
std::string stored_form(std::string_view text);

// A stored word as it is likely written: a 'q' in the second or third
// place that no 'u' follows stands for an apostrophe ("we'd" is stored as
// "weqd"); words that begin with such a 'q' are rarer than those that
// begin with an apostrophe, so that one stays.
std::string written_form(std::string_view stored);

// Reads the words of a list, one a line ("-" is standard input). A
// carriage return before the line feed and blank lines are ignored. A line
// that the dictionary cannot store (no word, or a word of more than 40
// letters) is skipped, counted in *skipped when given, and reported on
// diagnostics with its file and line unless diagnostics is null; the line
// as the stream shows outside text. Returns
// false, with the reason in *reason when given, when the file cannot be
// read.
bool read_word_list(Platform& platform, const std::string& path,
                    std::vector<std::string>& words,
                    const MessageStream* diagnostics,
                    long* skipped = nullptr, std::string* reason = nullptr);

// Calls line(text, number) for each line of text (numbered from 1), without
// its line feed and without a carriage return before it; a last line need
// not end in a line feed.
template <typename Line>
void for_each_line(std::string_view text, Line line) {
  size_t start = 0;
  long number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view one = text.substr(start, end - start);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    line(one, ++number);
    start = end + 1;
  }
}

// Sorts words in byte order (unsigned) and drops repeats.
void sort_unique(std::vector<std::string>& words);

// Reads a whole file through the platform ("-" is standard input; a pipe,
// a FIFO or a device is read to its end too) into text. On failure
// *reason, when given, receives the reason.
bool read_text(Platform& platform, const std::string& path, std::string& text,
               std::string* reason = nullptr);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_WORD_LIST_H_
