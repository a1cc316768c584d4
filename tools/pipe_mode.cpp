/*
 * Carries on an ispell-style conversation over a pair of streams. The arguments are first parsed
 * into a PipeOptions; run_pipe then sends the banner and answers the input a line at a time, until
 * the input ends or the output cannot be written. One PersonalList, loaded before the first
 * answer, and one DictionarySpeller are handed to the IspellPipe that makes the answers. Answers
 * and notes are collected in separate strings and leave through write_lines on separate streams.
 */
#include "pipe_mode.h"

#include <stdio.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ispell_pipe.h"
#include "personal_list.h"
#include "platform/terminal_text.h"
#include "speller.h"

namespace dorvant::kalder {
namespace {

bool is_utf8(std::string_view name) {
  return name == "utf-8" || name == "UTF-8" || name == "utf8" ||
         name == "UTF8";
}

// Writes each line of text to stream, made safe when it is a terminal: a
// word of the text checked, a near word and a word added are outside
// text. True when all of it was written.
bool write_lines(const MessageStream& stream, const std::string& text) {
  // A pipe or a file gets the bytes unchanged, so an editor reads exactly the answer that was
  // made.
  if (!stream.terminal()) {
    return std::fwrite(text.data(), 1, text.size(), stream.stream()) ==
           text.size();
  }
  bool written = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string shown = stream.shown(text.substr(start, end - start)) + '\n';
    // The write comes before "&& written", so that later lines are still tried after one fails,
    // while the failure is kept for the result.
    written = std::fwrite(shown.data(), 1, shown.size(), stream.stream()) ==
                  shown.size() &&
              written;
    start = end + 1;
  }
  return written;
}

}  // namespace

bool wants_pipe_mode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-a" || arg == "-v" || arg == "-vv") return true;
  }
  return false;
}

bool parse_pipe_options(int argc, char** argv, PipeOptions& options,
                        std::string* error) {
  bool pipe = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option with a value: "-d FILE" or "-dFILE".
    auto value = [&](char letter, std::string* into) {
      // False means that arg is some other option. A missing value still returns true, with the
      // reason in *error; the callers tell success from failure by *error alone, so it must be
      // empty when parsing starts.
      if (arg.size() < 2 || arg[0] != '-' || arg[1] != letter) return false;
      if (arg.size() > 2) {
        *into = std::string(arg.substr(2));
      } else if (i + 1 < argc) {
        *into = argv[++i];
      } else {
        *error = std::string("-") + letter + " needs a value";
        into->clear();
      }
      return true;
    };
    std::string text;
    if (arg == "-a") {
      pipe = true;
    } else if (arg == "-v" || arg == "-vv") {
      options.banner_only = true;
    } else if (arg == "-m" || arg == "-B" || arg == "-C" || arg == "-S" ||
               arg == "-t" || arg == "-n" || arg == "-H") {
      // Affixes, run-together words, sorting and formatters mean nothing
      // for a dictionary of whole words.
    } else if (arg.substr(0, 11) == "--encoding=") {
      if (!is_utf8(arg.substr(11))) {
        *error = "only UTF-8 is read: " + std::string(arg);
        return false;
      }
    } else if (value('d', &options.dictionary)) {
      if (!error->empty()) return false;
    } else if (value('p', &options.personal)) {
      if (!error->empty()) return false;
    } else if (value('i', &text)) {
      if (!error->empty()) return false;
      if (!is_utf8(text)) {
        *error = "only UTF-8 is read: -i " + text;
        return false;
      }
    } else {
      *error = "unknown option " + std::string(arg) + " for -a";
      return false;
    }
  }
  if (!pipe && !options.banner_only) {
    *error = "-a, -v or -vv needed";
    return false;
  }
  return true;
}

std::string list_beside(const std::string& dictionary) {
  const size_t slash = dictionary.rfind('/');
  if (slash == std::string::npos) return "KALDER.ADD";
  // The slash is kept: "dict/KALDER.DIC" gives "dict/KALDER.ADD".
  return dictionary.substr(0, slash + 1) + "KALDER.ADD";
}

int run_pipe(const PipeOptions& options, const DictionaryFile& file,
             Platform& platform, std::FILE* in, std::FILE* out,
             std::FILE* err, const char* version) {
  const MessageStream errors(err);
  const MessageStream answers(out);
  PersonalList personal(platform, options.personal.empty()
                                      ? list_beside(options.dictionary)
                                      : options.personal);
  std::string notes;
  std::string problem;
  // A list that cannot be read does not end the run; the reason waits in notes until the first
  // line is answered or the input ends.
  if (!personal.load(&problem)) notes += "kalder: " + problem + "\n";
  DictionarySpeller speller(file);
  IspellPipe pipe(speller, personal);
  const std::string banner = ispell_banner(version);
  std::fputs(banner.c_str(), out);
  // The banner has to leave the buffer before getline blocks, or an editor that waits for it would
  // never send a line.
  bool written = std::fflush(out) == 0;
  // getline allocates this buffer, enlarges it as needed and reuses it for the next line, so it is
  // freed once, after the loop.
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  std::string answer;
  while (written && (length = ::getline(&line, &capacity, in)) >= 0) {
    std::string_view text(line, static_cast<size_t>(length));
    // The line feed goes first, which uncovers a carriage return: "word\r\n" becomes "word".
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    answer.clear();
    pipe.answer(text, answer, notes);
    write_lines(errors, notes);
    notes.clear();
    // The editor waits for each answer before it sends the next line.
    written = write_lines(answers, answer) && std::fflush(out) == 0;
  }
  std::free(line);
  // This runs after a failed write too, so that words still waiting get their last save; its notes
  // need a write of their own.
  pipe.finish(notes);
  write_lines(errors, notes);
  if (!written) {
    std::fprintf(err, "kalder: standard output cannot be written\n");
    return 2;
  }
  return 0;
}

}  // namespace dorvant::kalder
