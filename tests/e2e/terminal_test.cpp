// On a terminal the run starts on the bottom line and ends its output with
// a line feed, kalder shows how far a long spelling check has come, and
// both show text from files with the bytes that a terminal would act upon
// written as \xHH; redirected, they write nothing but their own texts and
// the files' bytes as they are (the other end-to-end tests compare those,
// byte for byte).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/dictionary_image.h"
#include "support/process_runner.h"
#include "support/run_texts.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// What the program on the terminal's other side wrote until it ended.
std::string read_until_exit(int master, pid_t pid, int* status) {
  std::string shown;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    shown.append(chunk, static_cast<size_t>(got));
  }
  ::waitpid(pid, status, 0);
  ::close(master);
  return shown;
}

struct TerminalRun {
  int code = -1;
  std::string out;  // as the terminal shows it: typed lines echoed, CR LF
};

// Runs program (dorvant unless named) on a 40-line terminal in dir, typing
// typed. Standard output and error both go to the terminal.
TerminalRun run_on_terminal(
    const TempDir& dir, const std::string& typed,
    std::vector<std::string> args = {}, std::string program = dorvant_binary(),
    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  int master = -1;
  struct winsize size = {};
  size.ws_row = 40;
  size.ws_col = 100;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : env) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv{program.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (!typed.empty() &&
      ::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    ADD_FAILURE() << "typing failed";
  }
  TerminalRun run;
  int status = 0;
  run.out = read_until_exit(master, pid, &status);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Terminal, CursorGoesToTheBottomLineBeforeTheTitle) {
  TempDir dir;  // no files: the run ends at once with code 1
  TerminalRun run = run_on_terminal(dir, "");
  EXPECT_EQ(run.code, 1);
  // The bottom line of a 40-line terminal, first column; then the title.
  EXPECT_EQ(run.out.rfind("\x1b[40;1HDORVANT", 0), 0u) << run.out;
}

// The prompt that follows the run starts on a line of its own, even after
// answers typed ahead, which the terminal echoed at once.
TEST(Terminal, OutputEndsWithALineFeed) {
  TempDir missing;
  TerminalRun run = run_on_terminal(missing, "");
  // The cause line follows the run's last message, on a line of its own.
  EXPECT_TRUE(ends_with(run.out,
                        "       KALDER.ADD\r\n"
                        "dorvant: cannot open 'KALDER.DIC': No such file or "
                        "directory\r\n"))
      << run.out;

  TempDir dir;
  dir.write("KALDER.DIC", make_dictionary({{729, from_hex("00 61 6E 74")}}));
  dir.write("KALDER.ADD", "A ant\n");
  run = run_on_terminal(dir, "c\nn\n");
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(ends_with(run.out, "(Y/N)  \r\n")) << run.out;

  dir.write("KALDER.ADD", "A ant\n");
  run = run_on_terminal(dir, "", {"--drive", "c", "--keep"});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(ends_with(run.out, "Your backup dictionary is: C:VESKOR.BAK\r\n"))
      << run.out;
}

TEST(Terminal, LongSpellingShowsProgressOnStandardError) {
  TempDir dir;
  dir.write("words.txt", "the\nfox\n");
  std::string text;
  while (text.size() < 3 * 1024 * 1024) text += "the fox teh fox\n";
  dir.write("text.txt", text);
  ProcessRequest build;
  build.program = kalder_binary();
  build.args = {"build", "words.txt"};
  build.dir = dir.path();
  ASSERT_EQ(run_process(build).exit_code, 0);

  // Standard output to a file, standard error to the terminal.
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (std::freopen("out.txt", "w", stdout) == nullptr) ::_exit(127);
    std::string program = kalder_binary();
    ::execl(program.c_str(), program.c_str(), "spell", "text.txt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const std::string shown = read_until_exit(master, pid, &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read("out.txt"), "teh\n");
  EXPECT_NE(shown.find("\rkalder: spell text.txt   0%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rkalder: spell text.txt  50%"), std::string::npos);
  // The line is blanked at the end.
  EXPECT_EQ(shown.back(), '\r');
}

// text as a terminal shows it: each line feed as CR LF.
std::string as_shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

size_t escapes_in(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += c == '\x1b';
  return count;
}

// Request lines with escape sequences, a carriage return and bytes from
// 0x80, each skipped with a message that shows it; then one good request.
struct HostileLine {
  std::string raw;
  std::string shown;  // on a terminal
  const char* reason;
};

const char kFunction[] = "\n   Invalid function designation. -->";
const char kTooLong[] = "\n   This word is too long.        -->";
const char kNonAlpha[] = "\n   Non-alpha characters in word. -->";

const HostileLine kHostileLines[] = {
    {"X\x1b]0;owned\x07", "X\\x1b]0;owned\\x07", kFunction},
    {"A \x1b[2J", "A \\x1b[2J", kNonAlpha},
    {"A \x1b[31mabcdefghijklmnopqrstuvwxyz",
     "A \\x1b[31mabcdefghijklmnopqrstuvwxyz", kTooLong},
    {"A caf\xc3\xa9", "A caf\xc3\xa9", kNonAlpha},
    {"D b\x80\xff\x9b", "D b\\x80\\xff\\x9b", kNonAlpha},
    {"A ca\rt", "A ca\\x0dt", kNonAlpha},
};

std::string hostile_list() {
  std::string list;
  for (const HostileLine& line : kHostileLines) list += line.raw + "\n";
  return list + "A ant\n";
}

// The whole transcript of a run on the hostile list, its lines shown raw
// or as on a terminal.
std::string hostile_transcript(bool dry_run, bool on_terminal) {
  std::string text = "DORVANT\nReading the list of words in KALDER.ADD ....";
  for (const HostileLine& line : kHostileLines) {
    text += line.reason + (on_terminal ? line.shown : line.raw) +
            "<-- Skipping record";
  }
  text += "\nAlphabetizing the list of words in KALDER.ADD ...."
          "\nTotal word count is: 1";
  if (dry_run) {
    return text +
           "\n\nDry run: what the update would do."
           "\n *** ant *** Word already in dictionary"
           "\n\nDry run: 0 added, 0 deleted, 1 already present, 0 not in the "
           "dictionary,"
           "\n    0 refused for a full block or dictionary, 0 before the "
           "first block."
           "\n    Nothing has been changed.";
  }
  return text +
         "\n\nCreating VESKOR.BAK ....."
         "\n *** ant *** Word already in dictionary" +
         kSuccess + "\nYour backup dictionary is: C:VESKOR.BAK";
}

TEST(Terminal, ListLinesReachATerminalWithTheirControlBytesShown) {
  const std::string dictionary =
      make_dictionary({{729, from_hex("00 61 6E 74")}});
  for (const bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "update");
    const std::vector<std::string> args =
        dry_run ? std::vector<std::string>{"--dry-run"}
                : std::vector<std::string>{"--drive", "c", "--keep"};
    TempDir dir;
    dir.write("KALDER.DIC", dictionary);
    dir.write("KALDER.ADD", hostile_list());
    const TerminalRun shown = run_on_terminal(dir, "", args);
    EXPECT_EQ(shown.code, 0);
    // The one escape sequence is the run's own: the cursor to the bottom.
    EXPECT_EQ(escapes_in(shown.out), 1u) << shown.out;
    EXPECT_EQ(hex(shown.out),
              hex("\x1b[40;1H" +
                  as_shown(hostile_transcript(dry_run, true)) + "\r\n"));

    dir.write("KALDER.DIC", dictionary);
    dir.write("KALDER.ADD", hostile_list());
    const ProcessResult piped = run_dorvant(dir.path(), "", {}, args);
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(hex(piped.out), hex(hostile_transcript(dry_run, false)));
    EXPECT_EQ(piped.err, "");
  }
}

// kalder shows the lines of word lists, the words of texts and of
// dictionaries, and the words it is given to look up.
TEST(Terminal, KalderShowsOutsideTextWithItsControlBytesShown) {
  TempDir dir;
  dir.write("list.txt",
            "\x1b]0;owned\x07\ncat\x1b[2J\ncaf\xc3\xa9\nb\x80\xff\ndog\n");
  dir.write("text.txt", "the zq\x80\xffx caf\xc3\xa9 te\x1b[2Jh\n");
  // "abc" and DEL, a byte the format allows in a word; then "the".
  dir.write("KALDER.DIC",
            make_dictionary({{729, from_hex("00 61 62 63 7F 00 74 68 65")}}));
  dir.write("other.dic", make_dictionary({{729, from_hex("00 74 68 65")}}));
  dir.write("unsorted.dic",
            make_dictionary({{729, from_hex("00 61 62 64 7F 00 61 62 63")}}));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;  // as a pipe receives it
    std::string err;
    std::string shown;  // out and err as a terminal shows them
  } const cases[] = {
      {{"build", "-f", "-o", "built.dic", "list.txt"},
       0,
       "",
       "list.txt:1: not a word, skipped: \x1b]0;owned\x07\n"
       "list.txt:2: not a word, skipped: cat\x1b[2J\n"
       "list.txt:3: not a word, skipped: caf\xc3\xa9\n"
       "list.txt:4: not a word, skipped: b\x80\xff\n"
       "kalder: 4 lines skipped\n",
       "list.txt:1: not a word, skipped: \\x1b]0;owned\\x07\n"
       "list.txt:2: not a word, skipped: cat\\x1b[2J\n"
       "list.txt:3: not a word, skipped: caf\xc3\xa9\n"
       "list.txt:4: not a word, skipped: b\\x80\\xff\n"
       "kalder: 4 lines skipped\n"},
      {{"spell", "text.txt"},
       1,
       "zq\x80\xffx\ncaf\xc3\xa9\nte\nJh\n",
       "",
       "zq\\x80\\xffx\ncaf\xc3\xa9\nte\nJh\n"},
      {{"list"}, 0, "abc\x7f\nthe\n", "", "abc\\x7f\nthe\n"},
      {{"diff", "KALDER.DIC", "other.dic"}, 1, "-abc\x7f\n", "", "-abc\\x7f\n"},
      {{"lookup", "x\x1b[2J", "abc\x7f"},
       1,
       "x\x1b[2J\tnot found\nabc\x7f\tfound\n",
       "",
       "x\\x1b[2J\tnot found\nabc\\x7f\tfound\n"},
      {{"check", "-d", "unsorted.dic"},
       1,
       "unsorted.dic: block 0, byte 17: word 'abc' does not come after "
       "'abd\x7f'\n"
       "unsorted.dic: note: 1 word holds other characters than lower-case "
       "letters and apostrophes (the first, 'abd\x7f', at block 0, byte 12); "
       "lookup and spell find them as they are stored\n",
       "",
       "unsorted.dic: block 0, byte 17: word 'abc' does not come after "
       "'abd\\x7f'\n"
       "unsorted.dic: note: 1 word holds other characters than lower-case "
       "letters and apostrophes (the first, 'abd\\x7f', at block 0, byte "
       "12); lookup and spell find them as they are stored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const TerminalRun shown = run_on_terminal(dir, "", c.args, kalder_binary());
    EXPECT_EQ(shown.code, c.code);
    EXPECT_EQ(escapes_in(shown.out), 0u) << shown.out;
    EXPECT_EQ(hex(shown.out), hex(as_shown(c.shown)));

    ProcessRequest piped;
    piped.program = kalder_binary();
    piped.args = c.args;
    piped.dir = dir.path();
    const ProcessResult result = run_process(piped);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(hex(result.out), hex(c.out));
    EXPECT_EQ(hex(result.err), hex(c.err));
  }
}

// File names and paths from outside (a name given to kalder, a drive
// setting of dorvant) reach a terminal in every message with the bytes a
// terminal acts upon shown, never raw: here a name holding a sequence that
// would retitle the terminal.
TEST(Terminal, FileNamesReachATerminalWithTheirControlBytesShown) {
  const std::string hostile = "\x1b]0;owned\x07";
  const std::string shown = "\\x1b]0;owned\\x07";
  TempDir dir;
  dir.write("words.txt", "ant\nbox\n");
  dir.write(hostile + ".txt", "ant\nb-x\n");
  dir.write(hostile + ".bad", "not a dictionary");
  dir.write("KALDER.DIC", make_dictionary({{729, from_hex("00 61 6E 74")}}));
  struct Case {
    std::vector<std::string> args;
    std::string line;  // a line the terminal shows
    int code = 2;
  } const cases[] = {
      {{"-d", hostile + ".dic", "list"},
       "kalder: " + shown + ".dic: cannot be opened: No such file or directory"},
      {{"build", "-o", "x.dic", hostile + ".txt"},
       shown + ".txt:2: not a word, skipped: b-x", 0},
      {{"build", "-o", hostile + ".txt", "words.txt"},
       "kalder: " + shown + ".txt exists; use -f to replace it"},
      {{"-d", hostile + ".bad", "check"}, shown + ".bad: header", 1},
      {{"-d", hostile + ".bad", "stats"},
       "kalder: " + shown + ".bad: not a sound dictionary", 1},
      {{"spell", hostile + ".gone"},
       "kalder: " + shown + ".gone: cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TerminalRun run = run_on_terminal(dir, "", c.args, kalder_binary());
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
  }

  // dorvant's cause line names the backup by the path a drive setting
  // gives, which holds the sequence.
  TempDir run_dir;
  run_dir.write("KALDER.DIC",
                make_dictionary({{729, from_hex("00 61 6E 74")}}));
  run_dir.write("KALDER.ADD", "A cat\n");
  const TerminalRun run =
      run_on_terminal(run_dir, "B\n", {}, dorvant_binary(),
                      {{"DORVANT_DRIVE_B", run_dir.file(hostile + "/none")}});
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find("dorvant: cannot create '" + run_dir.file(shown) +
                         "/none/VESKOR.BAK' (drive B:)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\x1b]"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
}

}  // namespace
}  // namespace dorvant::testing
