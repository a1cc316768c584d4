/*
 * Turns the argument vector into a CommandLine, which main switches on before it makes a platform,
 * and holds the texts main prints for help, version and usage errors. One pass over the words
 * fills in the options and sets aside words that are no option; checks that need the whole line
 * come after it, so the order of options does not matter to them. Nothing is printed here: a
 * problem travels back as text in the result.
 */
#include "run/options.h"

#include <cstring>
#include <vector>

#include "platform/terminal_text.h"

#ifndef DORVANT_VERSION
// A string literal is needed here, since version_text joins it to its neighbours at compile time.
#define DORVANT_VERSION "0"
#endif

namespace dorvant {

const char kUsageText[] =
    "Usage: dorvant [--drive X] [--erase | --keep] [--dry-run]\n"
    "       dorvant --restore [--drive X]\n"
    "       dorvant --help | --version\n"
    "Brings KALDER.DIC in the current directory up to date with the requests\n"
    "in KALDER.ADD, after copying it to VESKOR.BAK on the drive you name.\n"
    "\n"
    "  --drive X    put the backup on drive X (A to Z) without asking\n"
    "  --erase      erase KALDER.ADD after a completed update without asking\n"
    "  --keep       keep KALDER.ADD without asking\n"
    "  --dry-run    check the dictionary and the list and show what each\n"
    "               request would do; no file is written, created or locked\n"
    "  --restore    put the backup VESKOR.BAK on the drive back into\n"
    "               KALDER.DIC, if it is a sound dictionary of your own\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "With --drive and one of --erase or --keep the run reads nothing from\n"
    "standard input. Drive X is the directory named by DORVANT_DRIVE_X; C\n"
    "without that setting is the current directory. An unattended update\n"
    "with its backup in /var/backups/dict:\n"
    "\n"
    "  DORVANT_DRIVE_B=/var/backups/dict dorvant --drive b --erase </dev/null\n"
    "\n"
    "Exit status: 0 when the update is done (for --dry-run: when the list is\n"
    "usable), 1 to 9 for the run's failures, 64 for a command line that\n"
    "cannot be used, 128 + n after signal n (see dorvant(1)).\n";

const char kUsageHint[] = "Try 'dorvant --help'.\n";

std::string version_text() { return "dorvant " DORVANT_VERSION "\n"; }

namespace {

// A drive letter, in either case, with or without its colon.
bool drive_letter(const char* value, char* letter) {
  // An empty value stops at the range check below, before value[1] is read. 'b' is 98, less 32 is
  // 66, 'B'.
  char first = value[0];
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
  if (first < 'A' || first > 'Z') return false;
  // "b" and "b:" pass; "bc" and "b:/x" do not. The letter is stored only after this, so a refused
  // value leaves the option as it was.
  if (value[1] != '\0' && !(value[1] == ':' && value[2] == '\0')) return false;
  *letter = first;
  return true;
}

// A word of the command line as a problem quotes it: on one line, and
// harmless to a terminal.
std::string quoted(const std::string& word) {
  std::string text(1, '\'');
  text += terminal_safe(word);
  text += '\'';
  return text;
}

// Starts from a fresh CommandLine, so options read before the problem are dropped.
CommandLine usage_error(std::string problem) {
  CommandLine line;
  line.command = Command::kUsageError;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  RunOptions& options = line.options;
  // Words that are not options: a run has no use for any, and one that
  // names a list would otherwise be ignored for KALDER.ADD.
  std::vector<std::string> others;
  bool only_others = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!only_others && std::strcmp(arg, "--") == 0) {
      only_others = true;
      continue;
    }
    // A lone "-" and an empty word count as words, not options.
    if (only_others || arg[0] != '-' || arg[1] == '\0') {
      others.emplace_back(arg);
      continue;
    }
    if (std::strcmp(arg, "--help") == 0) {
      // Returns at once: later words go unread and words already set aside are not reported, but a
      // bad option before this one has already ended the parse.
      line.command = Command::kHelp;
      return line;
    }
    if (std::strcmp(arg, "--version") == 0) {
      line.command = Command::kVersion;
      return line;
    }
    if (std::strcmp(arg, "--erase") == 0 || std::strcmp(arg, "--keep") == 0) {
      // The third character tells the two apart: 'e' of --erase, 'k' of --keep.
      const char answer = arg[2] == 'e' ? 'Y' : 'N';
      // The same answer given twice is accepted.
      if (options.erase != 0 && options.erase != answer) {
        return usage_error("--erase and --keep cannot both be given");
      }
      options.erase = answer;
    } else if (std::strcmp(arg, "--dry-run") == 0) {
      options.dry_run = true;
    } else if (std::strcmp(arg, "--restore") == 0) {
      options.restore = true;
    } else if (std::strcmp(arg, "--drive") == 0 ||
               std::strncmp(arg, "--drive=", 8) == 0) {
      // "--drive" has seven characters, so arg[7] is '=' or the terminator. "--drive=" gives an
      // empty value, refused below, and does not take the next word.
      const char* value = arg[7] == '=' ? arg + 8 : nullptr;
      if (value == nullptr) {
        if (i + 1 == argc) return usage_error("--drive wants a drive letter");
        // The next word is taken whatever it looks like: "--drive --keep" is refused with '--keep'
        // as the letter.
        value = argv[++i];
      }
      if (!drive_letter(value, &options.drive)) {
        return usage_error("--drive wants a drive letter A to Z, not " +
                           quoted(value));
      }
    } else {
      return usage_error("unknown option " + quoted(arg));
    }
  }
  if (options.restore && (options.erase != 0 || options.dry_run)) {
    return usage_error("--restore takes only --drive");
  }
  // Reported last, so a faulty option is named before a stray word.
  if (!others.empty()) {
    std::string named;
    for (const std::string& other : others) {
      named += (named.empty() ? "" : ", ") + quoted(other);
    }
    return usage_error(
        std::string(others.size() == 1 ? "unexpected argument "
                                       : "unexpected arguments ") +
        named + "; the list is always KALDER.ADD in the current directory");
  }
  return line;
}

}  // namespace dorvant
