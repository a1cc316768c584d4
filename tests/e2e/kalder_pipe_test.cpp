// kalder -a as an editor drives it: the real program on a dictionary
// built from a real word list, the lines a test types and those GNU Emacs
// sends through flyspell, and a word added there applied by the next
// dorvant run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// Stops just before the version number, so a new release leaves the tests alone.
const char kBanner[] =
    "@(#) International Ispell Version 3.1.20 (but really kalder ";

// The temporary directory is the working directory, so the relative names in args and the default
// KALDER.DIC and KALDER.ADD stay inside it.
ProcessResult kalder(const TempDir& dir, std::vector<std::string> args,
                     const std::string& input = "") {
  ProcessRequest request;
  request.program = kalder_binary();
  request.args = std::move(args);
  request.dir = dir.path();
  request.input = input;
  request.timeout_seconds = 60;
  return run_process(request);
}

// A dictionary of Debian's word list in dir.
void build_dictionary(const TempDir& dir) {
  // -q drops the note for each skipped word. ASSERT_EQ can stand here because the function returns
  // void.
  const ProcessResult built = kalder(dir, {"build", "-q", wamerican_word_list()});
  ASSERT_EQ(built.exit_code, 0) << built.err;
}

// Checks the banner with EXPECT, since ASSERT cannot be used in a function that returns a value.
// Gives "" both when there is no line feed and when nothing follows the first one.
std::string after_banner(const std::string& out) {
  const size_t end = out.find('\n');
  EXPECT_EQ(out.compare(0, sizeof kBanner - 1, kBanner), 0) << out;
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

TEST(KalderPipe, TheRealProgramAnswersEveryKindOfLine) {
  TempDir dir;
  build_dictionary(dir);
  dir.write("KALDER.ADD", "A dog");  // no final line feed
  const std::string long_line(100000, 'a');
  // "!" turns off the "*" for found words until "%" turns it on again. The explicit length 17
  // carries the NUL inside the literal, which would otherwise end the string at "cat". The control
  // characters part words, and helo begins at offset 12, counted from 0.
  std::string input = "!\nthe cat\n" + long_line + "\n" +
                      std::string("cat\0sat\x01\x1b[2;helo\n", 17) +
                      "*Kalderish\n&Dorvantish\nkalderish KALDERISH\n#\n"
                      "*kalderish\n*dog\n%\nDon\xE2\x80\x99t wrld";
  const ProcessResult run = kalder(dir, {"-a", "-m", "-B", "-i", "utf-8"}, input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string answers = after_banner(run.out);
  // Each text line's answers end with an empty line, so "the cat" gives only that, and so does
  // "kalderish KALDERISH" once the word is added. The command lines give no answer. Offsets count
  // characters, not bytes: in "Don’t wrld" the three-byte apostrophe is one, so wrld is at 6, not
  // 8.
  const std::string expected_prefix =
      "\n# " + long_line + " 0\n\n& helo 10 12: hello, halo, hell, helot, "
      "help, heel, held, helm, hero, hale\n\n\n*\n& wrld 10 6: weld, world, ";
  // Only the start is compared, and only 300 characters are shown on failure, because the answers
  // repeat the line of 100000 letters.
  EXPECT_EQ(answers.compare(0, expected_prefix.size(), expected_prefix), 0)
      << answers.substr(0, 300) << "...";
  // A line without its line feed is answered too, and ends the answers.
  EXPECT_EQ(answers.substr(answers.size() - 2), "\n\n");
  // The unfinished "A dog" gets its line feed before anything is appended. "*" keeps the capital
  // of Kalderish, while "&" stores Dorvantish in lower case. Adding kalderish and dog again writes
  // no second entry, whatever the case.
  EXPECT_EQ(dir.read("KALDER.ADD"), "A dog\nA Kalderish\nA dorvantish\n");

  // -v and -vv: the banner alone; an option the pipe mode does not know:
  // a usage error.
  for (const char* option : {"-v", "-vv"}) {
    const ProcessResult banner = kalder(dir, {option});
    EXPECT_EQ(banner.exit_code, 0) << option;
    EXPECT_EQ(after_banner(banner.out), "") << option;
  }
  const ProcessResult wrong = kalder(dir, {"-a", "-x"});
  EXPECT_EQ(wrong.exit_code, 64);
  EXPECT_NE(wrong.err.find("-x"), std::string::npos) << wrong.err;
  // An unsupported encoding counts as a usage error (64); a dictionary that cannot be opened,
  // below, is a failure of the run (2).
  const ProcessResult latin = kalder(dir, {"-a", "-i", "latin1"});
  EXPECT_EQ(latin.exit_code, 64);
  const ProcessResult missing = kalder(dir, {"-a", "-d", "NONE.DIC"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("NONE.DIC"), std::string::npos) << missing.err;
}

TEST(KalderPipe, LookupSpellAndThePipeFindAWordAlike) {
  TempDir dir;
  build_dictionary(dir);
  const std::string text = "Don\xE2\x80\x99t recieve the wierd cat";
  // Both apostrophes find the same word, yet each is printed as it was given.
  const ProcessResult lookup = kalder(dir, {"lookup", "Don\xE2\x80\x99t", "Don't"});
  EXPECT_EQ(lookup.exit_code, 0);
  EXPECT_EQ(lookup.out, "Don\xE2\x80\x99t\tfound\nDon't\tfound\n");
  dir.write("text.txt", text);
  const ProcessResult spell = kalder(dir, {"spell", "text.txt"});
  EXPECT_EQ(spell.exit_code, 1);
  EXPECT_EQ(spell.out, "recieve\nwierd\n");
  const ProcessResult suggest = kalder(dir, {"spell", "--suggest", "text.txt"});
  EXPECT_EQ(suggest.exit_code, 1);
  // 18 is the length of "recieve: receive, ", so receive must be the first suggestion.
  EXPECT_EQ(suggest.out.compare(0, 18, "recieve: receive, "), 0) << suggest.out;
  EXPECT_NE(suggest.out.find("\nwierd: weird, "), std::string::npos)
      << suggest.out;
  // With "!" the found "Don’t" gives no "*", so recieve is the first answer.
  const ProcessResult pipe = kalder(dir, {"-a"}, "!\n" + text + "\n");
  EXPECT_EQ(after_banner(pipe.out).compare(0, 21, "& recieve 10 6: recei"), 0)
      << pipe.out;
}

// Where emacs is, or "" with the reason in *missing.
std::string find_emacs(std::string* missing) {
  for (const char* place : {"/usr/bin/emacs", "/usr/local/bin/emacs"}) {
    if (::access(place, X_OK) == 0) return place;
  }
  *missing = "GNU Emacs is not installed (Debian's emacs-nox)";
  return "";
}

TEST(KalderPipe, EmacsFlyspellFlagsCorrectsAndAddsAWord) {
  std::string missing;
  const std::string emacs = find_emacs(&missing);
  if (emacs.empty()) {
    // With CI set and not empty, a missing Emacs fails the test; elsewhere it only skips it.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && *ci != '\0') FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  TempDir dir;
  build_dictionary(dir);
  // The script finds kalder through the KALDER variable, and KALDER.DIC relative to the directory
  // Emacs starts in.
  dir.write("check.el", R"el(
(require 'ispell)
(require 'flyspell)
(setq ispell-program-name (getenv "KALDER"))
(setq ispell-extra-args (list "-d" (expand-file-name "KALDER.DIC")))
(setq ispell-dictionary nil ispell-local-dictionary nil
      ispell-personal-dictionary nil)
(setq flyspell-issue-message-flag nil flyspell-issue-welcome-flag nil)
(with-temp-buffer
  (insert "The quick brown fox jumpd over the lazzy dog.\n"
          "Helo wrld, this is a tset of kalderish text.\n")
  (text-mode)
  (flyspell-mode 1)
  (flyspell-buffer)
  (let (flagged)
    (dolist (o (overlays-in (point-min) (point-max)))
      (when (flyspell-overlay-p o)
        (push (buffer-substring-no-properties (overlay-start o)
                                              (overlay-end o))
              flagged)))
    (princ (format "FLAGGED:%s\n"
                   (mapconcat #'identity (sort flagged #'string<) " "))))
  (goto-char (point-min))
  (search-forward "lazzy")
  (backward-char 1)
  (flyspell-auto-correct-word)
  (princ (format "TEXT:%s" (buffer-string)))
  ;; What the i key of ispell's choices does: the word into the private
  ;; dictionary, which is saved.
  (ispell-send-string "*kalderish\n")
  (setq ispell-pdict-modified-p '(t))
  (ispell-pdict-save t t)
  ;; Checking the word again waits for the answers to all sent before it.
  (goto-char (point-min))
  (search-forward "kalderish")
  (backward-char 1)
  (princ (format "AGAIN:%s\n" (if (flyspell-word) "accepted" "flagged")))
  (ispell-kill-ispell t))
)el");
  ProcessRequest request;
  request.program = emacs;
  request.args = {"-Q", "--batch", "-l", "check.el"};
  request.dir = dir.path();
  // HOME in the temporary directory keeps the user's own files out of the run.
  request.env = {{"KALDER", kalder_binary()}, {"HOME", dir.path()}};
  request.timeout_seconds = 120;
  const ProcessResult run = run_process(request);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // string< puts capitals before small letters, hence Helo first. kalderish is flagged here
  // because it is added only later in the script.
  EXPECT_NE(run.out.find("FLAGGED:Helo jumpd kalderish lazzy tset wrld\n"),
            std::string::npos)
      << run.out << run.err;
  // The first near word of "lazzy" took its place.
  EXPECT_NE(run.out.find("TEXT:The quick brown fox jumpd over the lazy dog.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("AGAIN:accepted\n"), std::string::npos) << run.out;
  // Only the word sent with "*" is saved; correcting lazzy adds nothing.
  EXPECT_EQ(dir.read("KALDER.ADD"), "A kalderish\n");

  // The next update puts it in the dictionary.
  const ProcessResult update = run_dorvant(dir.path(), "C\nN\n");
  ASSERT_EQ(update.exit_code, 0) << update.out << update.err;
  const ProcessResult lookup = kalder(dir, {"lookup", "kalderish"});
  EXPECT_EQ(lookup.exit_code, 0);
  EXPECT_EQ(lookup.out, "kalderish\tfound\n");
  // Without "!" a found word is answered with "*", then the empty line that ends the answers.
  const ProcessResult pipe = kalder(dir, {"-a"}, "kalderish\n");
  EXPECT_EQ(after_banner(pipe.out), "*\n\n");
}

}  // namespace
}  // namespace dorvant::testing
