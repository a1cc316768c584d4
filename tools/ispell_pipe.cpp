/*
 * Turns each line of input into a change of state or an answer. The first character decides:
 * commands alter the terse flag, the personal list or the three session sets, while text has its
 * words tested against the dictionary, the personal list and those sets, with near words sought
 * just for the ones that fail. A command therefore affects the lines after it, and trouble with
 * the personal list goes to notes, apart from the protocol's output.
 */
#include "ispell_pipe.h"

#include <vector>

#include "text_words.h"

namespace dorvant::kalder {
namespace {

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    // The range test keeps other bytes, such as those of UTF-8 sequences, unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

std::string upper(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
  }
  return out;
}

bool is_lower_case(std::string_view word) {
  for (const char c : word) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

// The characters of text: its bytes but for the continuation bytes of
// UTF-8 sequences.
size_t characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// A word after a command letter: up to the end of the line, without the
// blanks around it.
std::string_view argument(std::string_view line) {
  // Needs a line that is not empty; answer() has dealt with the empty one before.
  line.remove_prefix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' ||
                           line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

std::string ispell_banner(std::string_view version) {
  return "@(#) International Ispell Version 3.1.20 (but really kalder " +
         std::string(version) + ")\n";
}

void IspellPipe::answer(std::string_view line, std::string& out,
                        std::string& notes) {
  if (line.empty()) {
    out += '\n';
    return;
  }
  switch (line.front()) {
    case '*':
      add(argument(line), notes);
      return;
    case '&':
      add(lower(argument(line)), notes);
      return;
    case '@': {
      const std::string_view word = argument(line);
      if (word.empty()) return;
      accept(word);
      return;
    }
    case '#':
      save(notes);
      return;
    case '!':
      terse_ = true;
      return;
    case '%':
      terse_ = false;
      return;
    case '+':
    case '-':
    case '~':
      return;
    case '^':
      // The whole line is passed, so that offsets count the "^": "^helo" reports helo at 1.
      check(line, 1, out);
      return;
    default:
      check(line, 0, out);
      return;
  }
}

void IspellPipe::finish(std::string& notes) { save(notes); }

void IspellPipe::accept(std::string_view word) {
  exact_.emplace(word);
  in_capitals_.emplace(upper(word));
  // After "Paris", "Paris" and "PARIS" pass but "paris" does not; after "paris", "pArIs" passes
  // too.
  if (is_lower_case(word)) any_case_.emplace(word);
}

bool IspellPipe::accepted(std::string_view word) {
  if (speller_.holds(word) || personal_.holds(word)) return true;
  const std::string given(word);
  if (exact_.count(given) > 0 || any_case_.count(lower(word)) > 0) return true;
  return given == upper(word) && in_capitals_.count(given) > 0;
}

void IspellPipe::check(std::string_view line, size_t from, std::string& out) {
  size_t position = from;
  std::string_view word;
  while (next_text_word(line, position, word)) {
    if (accepted(word)) {
      if (!terse_) out += "*\n";
      continue;
    }
    // word is a view into line, so the pointer difference is its byte offset; in "é helo" that is
    // 3, reported as 2 characters.
    const size_t offset =
        characters(line.substr(0, static_cast<size_t>(word.data() - line.data())));
    const std::vector<std::string> near = speller_.near(word, limit_);
    if (near.empty()) {
      out += "# ";
      out += word;
      out += ' ' + std::to_string(offset) + '\n';
      continue;
    }
    out += "& ";
    out += word;
    out += ' ' + std::to_string(near.size()) + ' ' + std::to_string(offset) +
           ':';
    for (size_t i = 0; i < near.size(); ++i) {
      // The count is followed by a bare colon, so the first near word brings its own space: "&
      // helo 2 0: hello, help".
      out += i == 0 ? " " : ", ";
      out += near[i];
    }
    out += '\n';
  }
  // Written even when no word was found or terse mode hid each "*", since it marks the end of the
  // answer.
  out += '\n';
}

void IspellPipe::add(std::string_view word, std::string& notes) {
  if (word.empty()) return;
  // Accepted for the session whatever the list can take.
  accept(word);
  std::string reason;
  if (!personal_.add(word, &reason)) {
    notes += "kalder: " + std::string(word) + " is not added to " +
             personal_.path() + ": " + reason + "\n";
  }
}

void IspellPipe::save(std::string& notes) {
  std::string error;
  // A message left in error is passed on even when the save reports success.
  if (!personal_.save(&error) || !error.empty()) {
    notes += "kalder: " + error + "\n";
  }
}

}  // namespace dorvant::kalder
