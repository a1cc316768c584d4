// kalder: makes, reads and checks KALDER.DIC dictionaries.
//
// Exit codes: 0 success, 1 a negative answer or an invalid dictionary,
// 2 a file error, 64 a command line that cannot be used.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictionary/limits.h"
#include "dictionary_builder.h"
#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "dictionary_stats.h"
#include "ispell_pipe.h"
#include "list/record_tables.h"
#include "platform/posix_platform.h"
#include "platform/terminal_text.h"
#include "pipe_mode.h"
#include "progress.h"
#include "speller.h"
#include "text_words.h"
#include "word_list.h"
#include "word_lookup.h"

#ifndef KALDER_VERSION
#define KALDER_VERSION "0"
#endif

namespace dorvant::kalder {
namespace {

constexpr int kSuccess = 0;
constexpr int kNegative = 1;
constexpr int kFileError = 2;
// A command line that cannot be used; the value of EX_USAGE, as dorvant's.
constexpr int kUsageExit = 64;

const char kUsage[] =
    "Usage: kalder [-d FILE] COMMAND [ARGUMENT...]\n"
    "\n"
    "Makes, reads and checks KALDER.DIC word dictionaries.\n"
    "\n"
    "Commands:\n"
    "  build [-o FILE] [-f] [-q] [--block-bytes N] WORDLIST...\n"
    "                   make a dictionary from word lists, one word a line;\n"
    "                   lines it cannot store are skipped and counted\n"
    "  list [FILE]      print every word of the dictionary, one a line\n"
    "  check [FILE]     verify the whole dictionary; report each problem\n"
    "  diff A B         the words only in A (-word) and only in B (+word)\n"
    "  lookup WORD...   tell for each word whether the dictionary holds it\n"
    "  spell [--suggest] [FILE...]\n"
    "                   print the words of a text that the dictionary lacks;\n"
    "                   --suggest: each with the words it may be meant for\n"
    "  stats [FILE]     blocks, words, sizes and room left in the blocks\n"
    "\n"
    "kalder -a [-d FILE] [-p FILE]\n"
    "                   check text for an editor through the ispell pipe\n"
    "                   protocol; words added there go to the list -p\n"
    "                   (default: KALDER.ADD beside the dictionary) as\n"
    "                   requests for the next update\n"
    "kalder -v          the pipe mode's version banner\n"
    "\n"
    "Options:\n"
    "  -d FILE          the dictionary (default KALDER.DIC); list, check and\n"
    "                   stats also take it as their FILE\n"
    "  -o FILE          where build writes (default: the dictionary)\n"
    "  -f               let build replace an existing regular file (through\n"
    "                   a symbolic link, keeping its permission bits), unless\n"
    "                   a run of dorvant is using it\n"
    "  -q               build: no note for each skipped line, only the counts\n"
    "  --block-bytes N  fill each block to at most N bytes (default %ld)\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "A file named - is standard input; lookup - reads one word a line. A\n"
    "dictionary, a word list or a text may be a pipe or a FIFO (/dev/stdin,\n"
    "<(...)).\n"
    "Exit status: 0 success, 1 negative answer (a word not found, a misspelt\n"
    "word, dictionaries that differ, a refused build) or invalid dictionary,\n"
    "2 file error (for diff: also a dictionary that is not sound), 64 a\n"
    "command line that cannot be used.\n";

// Standard output and error. Words and lines from files, and the words
// given to look up, go out through shown(): on a terminal, made safe.
struct Output {
  MessageStream out{stdout};
  MessageStream err{stderr};
};

// A diagnostic that names files of the command line, of a setting or of
// the system, and may quote their words: shown as outside text, since a
// file name may hold anything a terminal acts upon.
void complain(const Output& output, const std::string& text) {
  std::fprintf(stderr, "kalder: %s\n", output.err.shown(text).c_str());
}

struct Options {
  std::string command;
  std::string dictionary = "KALDER.DIC";
  bool dictionary_named = false;  // by -d
  std::string output;
  bool replace = false;
  bool quiet = false;
  bool suggest = false;
  int32_t block_bytes = kDefaultBlockBytes;
  std::vector<std::string> arguments;
};

// The problem may quote a word of the command line: it is shown on its one
// line and harmless to a terminal.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "kalder: %s\nTry 'kalder --help'.\n",
               terminal_safe(text).c_str());
  return kUsageExit;
}

bool parse_count(const char* text, int32_t* value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1 || n > kBufferSize) return false;
  *value = static_cast<int32_t>(n);
  return true;
}

// Returns -1 when the options are sound, else the exit code.
int parse(int argc, char** argv, Options& options) {
  bool only_arguments = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return true;
    };
    if (only_arguments || arg == "-" || arg.empty() || arg[0] != '-') {
      if (options.command.empty()) {
        options.command = arg;
      } else {
        options.arguments.push_back(arg);
      }
    } else if (arg == "--") {
      only_arguments = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, static_cast<long>(kDefaultBlockBytes));
      return kSuccess;
    } else if (arg == "--version") {
      std::printf("kalder %s\n", KALDER_VERSION);
      return kSuccess;
    } else if (arg == "-d") {
      if (!value(&options.dictionary)) return usage_error("-d needs a file");
      options.dictionary_named = true;
    } else if (arg == "-o") {
      if (!value(&options.output)) return usage_error("-o needs a file");
    } else if (arg == "-f") {
      options.replace = true;
    } else if (arg == "-q") {
      options.quiet = true;
    } else if (arg == "--suggest") {
      options.suggest = true;
    } else if (arg == "--block-bytes") {
      std::string text;
      if (!value(&text) ||
          !parse_count(text.c_str(), &options.block_bytes)) {
        return usage_error("--block-bytes needs a number from 1 to " +
                           std::to_string(kBufferSize));
      }
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (options.command.empty()) return usage_error("no command given");
  return -1;
}

// The dictionary of list, check and stats: the one argument, as diff takes
// its files, or -d's, or KALDER.DIC. Returns -1 with *path set, else the
// exit code of a usage error.
int dictionary_of(const Options& options, std::string* path) {
  const std::string& command = options.command;
  if (options.arguments.size() > 1) {
    return usage_error(command + " takes one dictionary");
  }
  if (options.arguments.empty()) {
    *path = options.dictionary;
  } else if (options.dictionary_named) {
    return usage_error(command + " takes its dictionary once: -d FILE or FILE");
  } else {
    *path = options.arguments[0];
  }
  return -1;
}

int run_build(const Options& options, Platform& platform,
              const Output& output) {
  if (options.arguments.empty()) return usage_error("build needs a word list");
  const std::string target =
      options.output.empty() ? options.dictionary : options.output;
  // Refused before the lists are read, their notes shown and the work done.
  std::string refusal;
  if (target_refused(platform, target, options.replace, &refusal)) {
    complain(output, refusal);
    return kFileError;
  }
  std::vector<std::string> words;
  long skipped = 0;
  for (const std::string& path : options.arguments) {
    std::string reason;
    if (!read_word_list(platform, path, words,
                        options.quiet ? nullptr : &output.err, &skipped,
                        &reason)) {
      complain(output, path + ": cannot be read: " + reason);
      return kFileError;
    }
  }
  sort_unique(words);
  for (const auto& [word, before] : drop_overlong_neighbours(words)) {
    ++skipped;
    if (options.quiet) continue;
    std::fprintf(stderr,
                 "kalder: %s shares more than %d letters with %s, skipped\n",
                 output.err.shown(word).c_str(), kMaxPrefixCount,
                 output.err.shown(before).c_str());
  }
  if (skipped > 0) {
    std::fprintf(stderr, "kalder: %ld %s skipped\n", skipped,
                 skipped == 1 ? "line" : "lines");
  }
  const long unnamed = static_cast<long>(
      std::count_if(words.begin(), words.end(), [](const std::string& word) {
        return word.size() > static_cast<size_t>(kMaxListWord);
      }));
  if (unnamed > 0) {
    std::fprintf(stderr,
                 "kalder: note: %ld %s more than %d letters; an update list "
                 "cannot name %s, so dorvant cannot delete %s\n",
                 unnamed, unnamed == 1 ? "word has" : "words have",
                 kMaxListWord, unnamed == 1 ? "it" : "them",
                 unnamed == 1 ? "it" : "them");
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!build_image(words, options.block_bytes, image, &error)) {
    complain(output, "dictionary refused: " + error);
    return kNegative;
  }
  // A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) waits while the new
  // file is made, until it is in place or removed: no temporary file is
  // ever left behind.
  platform.signals.hold_signals();
  const bool written = write_dictionary_file(platform, target, image,
                                             options.replace, &error);
  const int stop = platform.signals.release_signals();
  if (!written) {
    complain(output, error);
    return kFileError;
  }
  if (stop != 0) {
    complain(output, "asked to stop; " + target + " was written whole first");
    return 128 + stop;
  }
  return kSuccess;
}

bool load(Platform& platform, const std::string& path, DictionaryFile& file,
          int* code, const Output& output,
          const std::vector<uint16_t>* keys = nullptr) {
  std::string error;
  if (!load_dictionary(platform, path, file, &error, keys, &output.err)) {
    complain(output, error);
    *code = kFileError;
    return false;
  }
  // The layout check names a count outside the tables too, which leaves
  // the header unread; a file too short for the counts has none to name.
  LayoutProblem problem;
  const bool sound =
      file.bytes.size() >= static_cast<size_t>(kHeaderFixedBytes) &&
      check_layout(file.index, static_cast<int32_t>(file.bytes.size()),
                   &problem);
  if (!sound || !file.header_read) {
    complain(output, path + ": not a sound dictionary (" +
                         (problem.text[0] ? problem.text
                                          : "header is cut short") +
                         ")");
    *code = kNegative;
    return false;
  }
  return true;
}

// Reports an entry that cannot be decoded, met at position of block.
void report_malformed(const Output& output, const std::string& path,
                      int block, int32_t position) {
  complain(output, path + ": block " + std::to_string(block) + ", byte " +
                       std::to_string(position) +
                       ": entry cannot be decoded");
}

int run_list(const Options& options, Platform& platform,
             const Output& output) {
  std::string path;
  if (const int usage = dictionary_of(options, &path); usage >= 0) return usage;
  DictionaryFile file;
  int code;
  if (!load(platform, path, file, &code, output)) return code;
  int block = 0;
  const int32_t malformed = walk_dictionary(file, &block, [&](const char* word) {
    std::fputs(output.out.shown(word).c_str(), stdout);
    std::fputc('\n', stdout);
  });
  if (malformed >= 0) {
    report_malformed(output, path, block, malformed);
    return kNegative;
  }
  return kSuccess;
}

// The words of the dictionary at path in byte order; false, reported,
// when it cannot be read whole.
bool sorted_words(Platform& platform, const std::string& path,
                  std::vector<std::string>& words, const Output& output) {
  DictionaryFile file;
  int code;
  if (!load(platform, path, file, &code, output)) return false;
  int block = 0;
  const int32_t malformed = walk_dictionary(
      file, &block, [&](const char* word) { words.emplace_back(word); });
  if (malformed >= 0) {
    report_malformed(output, path, block, malformed);
    return false;
  }
  // A damaged dictionary may hold its words out of order.
  sort_unique(words);
  return true;
}

// Like diff(1): 0 when the word sets are equal, 1 when they differ, 2
// when a dictionary cannot be read.
int run_diff(const Options& options, Platform& platform,
             const Output& output) {
  if (options.arguments.size() != 2) {
    return usage_error("diff needs two dictionaries");
  }
  constexpr int kTrouble = 2;
  std::vector<std::string> before;
  std::vector<std::string> after;
  if (!sorted_words(platform, options.arguments[0], before, output) ||
      !sorted_words(platform, options.arguments[1], after, output)) {
    return kTrouble;
  }
  bool differ = false;
  auto show = [&](char sign, const std::string& word) {
    differ = true;
    std::fputc(sign, stdout);
    std::fputs(output.out.shown(word).c_str(), stdout);
    std::fputc('\n', stdout);
  };
  size_t i = 0;
  size_t j = 0;
  while (i < before.size() || j < after.size()) {
    if (j == after.size() || (i < before.size() && before[i] < after[j])) {
      show('-', before[i++]);
    } else if (i == before.size() || after[j] < before[i]) {
      show('+', after[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  return differ ? kNegative : kSuccess;
}

int run_check(const Options& options, Platform& platform,
              const Output& output) {
  std::string path;
  if (const int usage = dictionary_of(options, &path); usage >= 0) return usage;
  DictionaryFile file;
  std::string error;
  if (!load_dictionary(platform, path, file, &error, nullptr, &output.err)) {
    complain(output, error);
    return kFileError;
  }
  CheckNotes notes;
  const std::vector<Problem> problems = check_for_user(file, &notes);
  for (const Problem& problem : problems) {
    std::printf("%s: %s\n", output.out.shown(path).c_str(),
                output.out.shown(describe(problem)).c_str());
  }
  if (notes.foreign_words > 0) {
    const Problem& first = notes.first_foreign;
    std::printf(
        "%s: note: %ld %s other characters than lower-case letters and "
        "apostrophes (the first, '%s', at block %d, byte %ld); lookup and "
        "spell find them as they are stored\n",
        output.out.shown(path).c_str(), notes.foreign_words,
        notes.foreign_words == 1 ? "word holds" : "words hold",
        output.out.shown(first.text).c_str(), first.block,
        static_cast<long>(first.position));
  }
  return problems.empty() ? kSuccess : kNegative;
}

// The words to look up: the arguments, or the lines of the files named "-".
bool lookup_words(const Options& options, Platform& platform,
                  std::vector<std::string>& words) {
  for (const std::string& arg : options.arguments) {
    if (arg != "-") {
      words.push_back(arg);
      continue;
    }
    std::string text;
    if (!read_text(platform, "-", text)) return false;
    for_each_line(text, [&words](std::string_view line, long) {
      if (!line.empty()) words.emplace_back(line);
    });
  }
  return true;
}

int run_lookup(const Options& options, Platform& platform,
               const Output& output) {
  if (options.arguments.empty()) return usage_error("lookup needs a word");
  // Words named on the command line, when few, need only the header and
  // their own blocks.
  std::vector<uint16_t> keys;
  const bool in_part =
      std::find(options.arguments.begin(), options.arguments.end(), "-") ==
          options.arguments.end() &&
      WordLookup::blocks_needed(options.arguments, keys);
  DictionaryFile file;
  int code;
  if (!load(platform, options.dictionary, file, &code, output,
            in_part ? &keys : nullptr)) {
    return code;
  }
  std::vector<std::string> words;
  if (!lookup_words(options, platform, words)) {
    std::fprintf(stderr, "kalder: standard input cannot be read\n");
    return kFileError;
  }
  WordLookup dictionary(file);
  dictionary.expect(words.size());
  bool all_found = true;
  for (const std::string& word : words) {
    const bool found = dictionary.holds(word);
    std::fputs(output.out.shown(word).c_str(), stdout);
    std::fputs(found ? "\tfound\n" : "\tnot found\n", stdout);
    all_found = all_found && found;
  }
  return all_found ? kSuccess : kNegative;
}

// About this many bytes of running English text make one word.
constexpr size_t kTextBytesPerWord = 7;

int run_spell(const Options& options, Platform& platform,
              const Output& output) {
  DictionaryFile file;
  int code;
  if (!load(platform, options.dictionary, file, &code, output)) return code;
  DictionarySpeller speller(file);
  WordLookup& dictionary = speller.lookup();
  std::vector<std::string> paths = options.arguments;
  if (paths.empty()) paths.push_back("-");
  std::unordered_set<std::string> reported;
  bool all_known = true;
  for (const std::string& path : paths) {
    std::string text;
    std::string reason;
    if (!read_text(platform, path, text, &reason)) {
      complain(output, path + ": cannot be read: " + reason);
      return kFileError;
    }
    dictionary.expect(text.size() / kTextBytesPerWord);
    Progress progress("spell " + (path == "-" ? std::string("(standard input)")
                                              : output.err.shown(path)),
                      text.size(), output.err.terminal());
    // The words ahead of the one checked have their memory reads started
    // meanwhile: for a large dictionary the word set is far larger than
    // the caches, and a check that waited for each read in turn would
    // spend most of its time waiting.
    constexpr size_t kAhead = 16;
    struct Coming {
      std::string_view word;
      size_t end = 0;
      WordLookup::Fetch fetch;
    };
    std::array<Coming, 2 * kAhead> coming;
    size_t checked = 0;  // words taken from coming
    size_t found = 0;    // words put into it
    size_t position = 0;
    bool text_ended = false;
    for (;;) {
      while (!text_ended && found - checked < coming.size()) {
        Coming& next = coming[found % coming.size()];
        if (!next_text_word(text, position, next.word)) {
          text_ended = true;
          break;
        }
        next.end = position;
        next.fetch = dictionary.fetch_slot(next.word);
        ++found;
        if (found - checked > kAhead) {
          dictionary.fetch_letters(coming[(found - 1 - kAhead) % coming.size()].fetch);
        }
      }
      if (checked == found) break;
      const Coming& at = coming[checked % coming.size()];
      ++checked;
      const std::string_view word = at.word;
      progress.at(at.end);
      if (speller.holds(word)) continue;
      all_known = false;
      if (reported.emplace(word).second) {
        std::string line(word);
        if (options.suggest) {
          const std::vector<std::string> near =
              speller.near(word, NearWords::kDefaultLimit);
          for (size_t i = 0; i < near.size(); ++i) {
            line += i == 0 ? ": " : ", ";
            line += near[i];
          }
        }
        const std::string shown = output.out.shown(line);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fputc('\n', stdout);
      }
    }
  }
  return all_known ? kSuccess : kNegative;
}

int run_stats(const Options& options, Platform& platform,
              const Output& output) {
  std::string path;
  if (const int usage = dictionary_of(options, &path); usage >= 0) return usage;
  DictionaryFile file;
  int code;
  if (!load(platform, path, file, &code, output)) return code;
  DictionaryStats stats;
  int32_t malformed = -1;
  if (!gather_stats(file, stats, &malformed)) {
    complain(output, path + ": entry at byte " + std::to_string(malformed) +
                         " cannot be decoded; see 'kalder check'");
    return kNegative;
  }
  std::fputs(format_stats(stats).c_str(), stdout);
  return kSuccess;
}

// Output that could not be written fails the command, whatever it found,
// so that a script never takes a cut result for a whole one: the cause on
// standard error, exit 2. A write that failed before leaves the stream's
// error mark, and its reason in errno, though the last flush succeeds.
int finish_output(int code) {
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return code;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "kalder: standard output cannot be written: %s\n",
               std::strerror(error));
  return kFileError;
}

// kalder -a and -v: options and dictionary of their own.
int run_pipe_command(int argc, char** argv, Platform& platform) {
  PipeOptions options;
  std::string error;
  if (!parse_pipe_options(argc, argv, options, &error)) {
    return usage_error(error);
  }
  if (options.banner_only) {
    std::fputs(ispell_banner(KALDER_VERSION).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kSuccess : kFileError;
  }
  const Output output;
  DictionaryFile file;
  int code;
  if (!load(platform, options.dictionary, file, &code, output)) return code;
  return run_pipe(options, file, platform, stdin, stdout, stderr,
                  KALDER_VERSION);
}

}  // namespace
}  // namespace dorvant::kalder

int main(int argc, char** argv) {
  using namespace dorvant::kalder;
  dorvant::PosixPlatform platform{dorvant::DriveMap{}};
  if (wants_pipe_mode(argc, argv)) {
    return run_pipe_command(argc, argv, platform);
  }
  Options options;
  const int parsed = parse(argc, argv, options);
  if (parsed >= 0) return finish_output(parsed);
  const std::string& command = options.command;
  const Output output;
  int code;
  if (command == "build") {
    code = run_build(options, platform, output);
  } else if (command == "list") {
    code = run_list(options, platform, output);
  } else if (command == "check") {
    code = run_check(options, platform, output);
  } else if (command == "lookup") {
    code = run_lookup(options, platform, output);
  } else if (command == "spell") {
    code = run_spell(options, platform, output);
  } else if (command == "diff") {
    code = run_diff(options, platform, output);
  } else if (command == "stats") {
    code = run_stats(options, platform, output);
  } else {
    return usage_error("unknown command '" + command + "'");
  }
  return finish_output(code);
}
