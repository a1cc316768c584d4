// The kalder tool as a user runs it: a dictionary built from a real word
// list and read back, damaged dictionaries that the check must catch, and
// the limits of the format that a build refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/dictionary_image.h"
#include "support/planted_links.h"
#include "support/process_runner.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

const std::string kWordList = wamerican_word_list();

ProcessResult kalder(const TempDir& dir, std::vector<std::string> args,
                     const std::string& input = "") {
  return run_kalder(dir.path(), std::move(args), input);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The words a list should give: lower case, an apostrophe in the first
// three places as 'q', lines with other characters left out; sorted by
// unsigned bytes, without repeats.
std::vector<std::string> expected_words(const std::string& list) {
  std::set<std::string> words;
  for (const std::string& line : lines_of(list)) {
    std::string word;
    bool plain = !line.empty();
    for (size_t i = 0; i < line.size() && plain; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c >= 'A' && c <= 'Z') {
        word += static_cast<char>(c + 32);
      } else if (c >= 'a' && c <= 'z') {
        word += static_cast<char>(c);
      } else if (c == '\'') {
        word += i < 3 ? 'q' : '\'';
      } else {
        plain = false;
      }
    }
    if (plain) words.insert(word);
  }
  return {words.begin(), words.end()};
}

std::string join_lines(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + "\n";
  return text;
}

TEST(KalderRoundTrip, RealWordList) {
  const std::string list = read_file(kWordList);
  ASSERT_FALSE(list.empty()) << kWordList << " is missing";
  const std::vector<std::string> expected = expected_words(list);
  ASSERT_GT(expected.size(), 90000u);

  TempDir dir;
  const ProcessResult build = kalder(dir, {"build", kWordList});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  // Words with letters outside ASCII are skipped with their place.
  EXPECT_NE(build.err.find(kWordList + ":"), std::string::npos);

  const ProcessResult check = kalder(dir, {"check"});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(check.out, "");

  const ProcessResult listed = kalder(dir, {"list"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_TRUE(lines_of(listed.out) == expected)
      << "list does not give back the normalised, sorted words";

  const ProcessResult found = kalder(dir, {"lookup", "-"}, join_lines(expected));
  EXPECT_EQ(found.exit_code, 0);
  EXPECT_EQ(found.out.find("not found"), std::string::npos);
  EXPECT_EQ(lines_of(found.out).size(), expected.size());

  const std::vector<std::string> absent = {
      "zzzx", "aaaa", "cattt", "qwertyuiop", "abl", "runningly", "zyzzyvas'",
      "bq", "xylophonez", "accommodationsss"};
  for (const std::string& word : absent) {
    ASSERT_FALSE(std::binary_search(expected.begin(), expected.end(), word))
        << word;
  }
  const ProcessResult missing = kalder(dir, {"lookup", "-"}, join_lines(absent));
  EXPECT_EQ(missing.exit_code, 1);
  for (const std::string& line : lines_of(missing.out)) {
    EXPECT_NE(line.find("\tnot found"), std::string::npos) << line;
  }
  EXPECT_EQ(lines_of(missing.out).size(), absent.size());

  const ProcessResult stats = kalder(dir, {"stats"});
  EXPECT_EQ(stats.exit_code, 0);
  EXPECT_NE(stats.out.find("words " + std::to_string(expected.size()) + "\n"),
            std::string::npos)
      << stats.out;
}

TEST(KalderBuild, StoredFormRepeatsAndFirstKey) {
  TempDir dir;
  dir.write("words.txt", "Cat\ncat\nd'Arcy\n\nO'Neill\ncafé\nrock 'n'\ncats\r\nCATS\n");
  const ProcessResult build = kalder(dir, {"build", "words.txt"});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  EXPECT_EQ(build.err,
            "words.txt:6: not a word, skipped: café\n"
            "words.txt:7: not a word, skipped: rock 'n'\n"
            "kalder: 2 lines skipped\n");
  EXPECT_EQ(kalder(dir, {"list"}).out, "cat\ncats\ndqarcy\noqneill\n");
  EXPECT_EQ(kalder(dir, {"check"}).exit_code, 0);
  // The first block starts at the key of "a" although the first word is
  // cat; its first entry is 00 and plain letters.
  const std::string file = dir.read("KALDER.DIC");
  ASSERT_GE(file.size(), 20u);
  EXPECT_EQ(hex(file.substr(6, 2)), "D9 02");  // 729
  EXPECT_NE(file.find(std::string(1, '\0') + "cat"), std::string::npos);
  // Looking up takes the same stored form.
  EXPECT_EQ(kalder(dir, {"lookup", "D'arcy", "CATS"}).exit_code, 0);
}

TEST(KalderBuild, NeverReplacesWithoutForce) {
  TempDir dir;
  dir.write("words.txt", "ant\nbox\n");
  dir.write("KALDER.DIC", "old");
  const ProcessResult refused = kalder(dir, {"build", "words.txt"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("-f"), std::string::npos);
  EXPECT_EQ(dir.read("KALDER.DIC"), "old");
  // Refused before any list is read: no note on a line, nor on a list
  // that cannot be read; a link that reaches nothing is a name taken too.
  dir.write("bad.txt", "ant\nb-x\n");
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
  struct Taken { std::vector<std::string> args; std::string target; } taken[] = {
      {{"build", "bad.txt", "missing.txt"}, "KALDER.DIC"},
      {{"build", "-o", "dangling", "bad.txt"}, "dangling"},
  };
  for (const Taken& t : taken) {
    const ProcessResult early = kalder(dir, t.args);
    EXPECT_EQ(early.exit_code, 2) << t.target;
    EXPECT_EQ(early.err, "kalder: " + t.target + " exists; use -f to replace it\n");
  }
  EXPECT_EQ(dir.read("KALDER.DIC"), "old");
  EXPECT_FALSE(dir.exists("nowhere"));

  EXPECT_EQ(kalder(dir, {"build", "-f", "words.txt"}).exit_code, 0);
  EXPECT_EQ(kalder(dir, {"list"}).out, "ant\nbox\n");

  // -o names the target; standard input is "-".
  EXPECT_EQ(kalder(dir, {"build", "-o", "other.dic", "-"}, "emu\n").exit_code, 0);
  EXPECT_EQ(kalder(dir, {"-d", "other.dic", "list"}).out, "emu\n");
}

std::string many_words(size_t count, uint32_t seed, int length) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    for (int j = 0; j < length; ++j) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>('a' + (seed >> 16) % 26);
    }
    text += '\n';
  }
  return text;
}

TEST(KalderBuild, SkipsWhatCannotBeStoredAndCountsIt) {
  TempDir dir;
  const std::string too_long(41, 'k');
  const std::string unnamed(31, 'm');  // storable, but no list can name it
  // The last two share 39 letters with the one before: more than an
  // entry can take over.
  const std::string shared(39, 'p');
  dir.write("words.txt", "ant\n" + too_long + "\n" + unnamed + "\n" +
                             std::string(40, 'n') + "\nnaïve\nbox\n" +
                             shared + "\n" + shared + "a\n" + shared + "b\n");
  const ProcessResult build = kalder(dir, {"build", "words.txt"});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  const std::string summary =
      "kalder: 4 lines skipped\n"
      "kalder: note: 3 words have more than 30 letters; an update list "
      "cannot name them, so dorvant cannot delete them\n";
  EXPECT_EQ(build.err, "words.txt:2: more than 40 letters, skipped: " +
                           too_long + "\nwords.txt:5: not a word, skipped: "
                           "naïve\nkalder: " + shared + "a shares more than 38 "
                           "letters with " + shared + ", skipped\nkalder: " +
                           shared + "b shares more than 38 letters with " +
                           shared + ", skipped\n" + summary);
  EXPECT_EQ(kalder(dir, {"list"}).out,
            "ant\nbox\n" + unnamed + "\n" + std::string(40, 'n') + "\n" +
                shared + "\n");

  // -q keeps the counts and drops the lines.
  const ProcessResult quiet = kalder(dir, {"build", "-q", "-f", "words.txt"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, summary);
}

TEST(KalderBuild, ReplacesThroughLinksKeepingTheMode) {
  TempDir dir;
  dir.write("words.txt", "ant\nbox\n");
  dir.make_subdir("store");
  dir.write("store/real.dic", "old");
  ASSERT_EQ(chmod(dir.file("store/real.dic").c_str(), 0640), 0);
  ASSERT_EQ(symlink("store/real.dic", dir.file("KALDER.DIC").c_str()), 0);

  const ProcessResult build = kalder(dir, {"build", "-f", "words.txt"});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  struct stat link_status;
  ASSERT_EQ(lstat(dir.file("KALDER.DIC").c_str(), &link_status), 0);
  EXPECT_TRUE(S_ISLNK(link_status.st_mode)) << "the link was replaced";
  struct stat file_status;
  ASSERT_EQ(stat(dir.file("store/real.dic").c_str(), &file_status), 0);
  EXPECT_EQ(file_status.st_mode & 07777, 0640u);
  EXPECT_EQ(kalder(dir, {"list"}).out, "ant\nbox\n");
  EXPECT_EQ(kalder(dir, {"-d", "store/real.dic", "check"}).exit_code, 0);

  // A plain file keeps its bits too, those a umask would take included.
  dir.write("plain.dic", "old");
  ASSERT_EQ(chmod(dir.file("plain.dic").c_str(), 0666), 0);
  ASSERT_EQ(kalder(dir, {"build", "-f", "-o", "plain.dic", "words.txt"}).exit_code, 0);
  ASSERT_EQ(stat(dir.file("plain.dic").c_str(), &file_status), 0);
  EXPECT_EQ(file_status.st_mode & 07777, 0666u);
  EXPECT_EQ(kalder(dir, {"-d", "plain.dic", "list"}).out, "ant\nbox\n");
}

// Links under the names that the next process numbers would have given
// the temporary file (KALDER.DIC.tmp<pid>), out to files elsewhere and to
// names that do not exist: a build writes through none of them. The
// numbers start just past a process made now, and the build is tried
// again, a few times at most, until it ran under one of them.
TEST(KalderBuild, WritesThroughNoLinkUnderTheNextProcessNumbers) {
  constexpr long kAhead = 400;
  bool ran_under_a_planted_number = false;
  for (int attempt = 0; attempt < 5 && !ran_under_a_planted_number;
       ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    TempDir dir;
    TempDir outside;
    dir.write("words.txt", "ant\nbox\n");
    dir.write("KALDER.DIC", "old");
    const pid_t probe = fork();
    if (probe == 0) _exit(0);
    ASSERT_GT(probe, 0);
    ASSERT_EQ(waitpid(probe, nullptr, 0), probe);
    const PlantedLinks planted(dir.path(), "KALDER.DIC.tmp", probe + 1,
                               probe + kAhead, outside);

    const ProcessResult build = kalder(dir, {"build", "-f", "words.txt"});
    ASSERT_EQ(build.exit_code, 0) << build.err;
    ran_under_a_planted_number =
        build.pid > probe && build.pid <= probe + kAhead;
    EXPECT_EQ(kalder(dir, {"list"}).out, "ant\nbox\n");
    EXPECT_EQ(planted.disturbed(), "");
    EXPECT_EQ(planted.outside_now(), planted.outside_before());
    std::set<std::string> expected = planted.names();
    expected.insert({"KALDER.DIC", "words.txt"});
    const std::vector<std::string> after = names_in(dir.path());
    EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expected)
        << "a temporary file is left";
  }
  EXPECT_TRUE(ran_under_a_planted_number);
}

// kalder under strace, which sends it signal on entering its fsync call
// number when (the temporary file's flush is the first, the directory's
// after the rename the second); with signal empty, only traced.
ProcessResult kalder_signalled(const std::string& strace, const TempDir& dir,
                               const std::string& signal, int when,
                               std::vector<std::string> args) {
  ProcessRequest request;
  request.program = strace;
  request.args = {"-qq", "-o", "/dev/null", "-e", "trace=fsync,execve"};
  if (!signal.empty()) {
    request.args.push_back("-e");
    request.args.push_back("inject=fsync:signal=" + signal +
                           ":when=" + std::to_string(when));
  }
  request.args.push_back("--");
  request.args.push_back(kalder_binary());
  request.args.insert(request.args.end(), args.begin(), args.end());
  request.dir = dir.path();
  // The leak check of a sanitized build stops the world through ptrace,
  // which a traced process cannot do.
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = given != nullptr ? given : "";
  request.env.emplace_back("ASAN_OPTIONS",
                           sanitizer + (sanitizer.empty() ? "" : ":") +
                               "detect_leaks=0");
  request.timeout_seconds = 60;
  return run_process(request);
}

// A stop signal while the new file is made waits until it is in place:
// the run then says so and exits with 128 + the signal's number, and no
// temporary file is left, whether the signal came at the temporary file's
// flush or at the directory's, over an existing dictionary or none.
TEST(KalderBuild, StopSignalsLeaveNoTemporaryFile) {
  const std::string strace = find_strace();
  if (strace.empty() ||
      kalder_signalled(strace, TempDir(), "", 0, {"--version"}).exit_code != 0) {
    const std::string missing = "strace cannot run kalder here";
    const char* ci = std::getenv("CI");
    if (ci != nullptr && *ci != '\0') FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  struct Case {
    const char* signal;
    int number;
    int when;
    bool replace;
  } const cases[] = {
      {"SIGINT", SIGINT, 1, false},  {"SIGTERM", SIGTERM, 1, false},
      {"SIGHUP", SIGHUP, 1, false},  {"SIGINT", SIGINT, 1, true},
      {"SIGTERM", SIGTERM, 2, true}, {"SIGHUP", SIGHUP, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " at fsync " + std::to_string(c.when) +
                 (c.replace ? ", replacing" : ""));
    TempDir dir;
    dir.write("words.txt", "ant\nbox\ncat\n");
    if (c.replace) {
      ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);
      dir.write("words.txt", "ant\nbox\ncow\n");
    }
    std::vector<std::string> args = {"build", "words.txt"};
    if (c.replace) args.insert(args.begin() + 1, "-f");
    const ProcessResult build =
        kalder_signalled(strace, dir, c.signal, c.when, args);
    EXPECT_EQ(build.signal, 0);
    EXPECT_EQ(build.exit_code, 128 + c.number);
    EXPECT_EQ(build.err,
              "kalder: asked to stop; KALDER.DIC was written whole first\n");
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"KALDER.DIC", "words.txt"}));
    EXPECT_EQ(kalder(dir, {"list"}).out,
              c.replace ? "ant\nbox\ncow\n" : "ant\nbox\ncat\n");
  }
}

TEST(KalderBuild, ErrorsNameTheTargetAndTheReason) {
  TempDir dir;
  dir.write("words.txt", "ant\n");
  const ProcessResult build = kalder(dir, {"build", "-o", "no-dir/x.dic", "words.txt"});
  EXPECT_EQ(build.exit_code, 2);
  EXPECT_EQ(build.err, "kalder: no-dir/x.dic: cannot be written: No such file or directory\n");
  const ProcessResult list = kalder(dir, {"build", "-o", "x.dic", "no-such-list"});
  EXPECT_EQ(list.exit_code, 2);
  EXPECT_EQ(list.err, "kalder: no-such-list: cannot be read: No such file or directory\n");
}

TEST(KalderBuild, RefusesWhatTheFormatCannotHold) {
  std::string one_key;  // every word's key is that of "aaa"
  for (int i = 0; i < 8000; ++i) one_key += "aaa" + std::to_string(i * 7919 % 100000) + "\n";
  for (char& c : one_key) {
    if (c >= '0' && c <= '9') c = static_cast<char>('b' + (c - '0'));
  }
  struct Case { const char* what; std::string words; std::vector<std::string> options; const char* limit; } cases[] = {
      {"one key over a block", one_key, {}, "the 8000 words beginning 'aaa' need "},
      {"one key at any block size", one_key, {"--block-bytes", "15000"}, "so no --block-bytes helps"},
      {"too many blocks", read_file(kWordList), {"--block-bytes", "50"}, "at most 600 blocks; --block-bytes "},
      {"too many segments", many_words(200000, 7, 12), {"--block-bytes", "15000"}, "at most 20 wrap entries"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("words.txt", c.words);
    std::vector<std::string> args = {"build", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("words.txt");
    const ProcessResult build = kalder(dir, args);
    EXPECT_EQ(build.exit_code, 1) << c.what;
    EXPECT_NE(build.err.find(c.limit), std::string::npos) << c.what << ": " << build.err;
    EXPECT_FALSE(dir.exists("KALDER.DIC")) << c.what;
  }
}

// The 600 blocks on both sides, at each command that judges them: the
// build makes exactly the file of one word a block, check and list read
// it, and each names the limit when it is passed.
TEST(KalderLimits, SixHundredBlocksAtEachCommand) {
  std::string words_600;
  for (int i = 0; i < 600; ++i) words_600 += three_letters(i) + "\n";
  const std::string words_601 = words_600 + three_letters(600) + "\n";
  const std::string too_many = "block count 601 is outside 1 to 600";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string dictionary;  // KALDER.DIC before, "" for none
    int exit_code;
    std::string out;
    std::string err;
    std::string after;  // KALDER.DIC afterwards, "" for none
  } cases[] = {
      {"build of 600 keys", {"build", "--block-bytes", "1", "words_600"}, "",
       0, "", "", one_word_blocks(600)},
      {"build of 601 keys", {"build", "--block-bytes", "1", "words_601"}, "",
       1, "",
       "kalder: dictionary refused: 601 blocks would be needed; a dictionary "
       "has at most 600 blocks; --block-bytes 6 is the smallest that fits "
       "(301 blocks)\n",
       ""},
      {"check of 600 blocks", {"check"}, one_word_blocks(600), 0, "", "",
       one_word_blocks(600)},
      {"check of 601 blocks", {"check"}, one_word_blocks(601), 1,
       "KALDER.DIC: header, byte 0: " + too_many + "\n", "",
       one_word_blocks(601)},
      {"list of 600 blocks", {"list"}, one_word_blocks(600), 0, words_600, "",
       one_word_blocks(600)},
      {"list of 601 blocks", {"list"}, one_word_blocks(601), 1, "",
       "kalder: KALDER.DIC: not a sound dictionary (" + too_many + ")\n",
       one_word_blocks(601)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("words_600", words_600);
    dir.write("words_601", words_601);
    if (!c.dictionary.empty()) dir.write("KALDER.DIC", c.dictionary);
    const ProcessResult result = kalder(dir, c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    if (c.after.empty()) {
      EXPECT_FALSE(dir.exists("KALDER.DIC"));
    } else {
      EXPECT_TRUE(dir.read("KALDER.DIC") == c.after);
    }
  }
}

TEST(KalderBuild, NamesTheSmallestBlockSizeThatFits) {
  TempDir dir;
  const ProcessResult refused =
      kalder(dir, {"build", "-q", "--block-bytes", "50", kWordList});
  ASSERT_EQ(refused.exit_code, 1);
  const std::string hint = "--block-bytes ";
  const size_t at = refused.err.rfind(hint);
  ASSERT_NE(at, std::string::npos) << refused.err;
  const std::string named = refused.err.substr(at + hint.size());
  const long fitting = std::stol(named);
  EXPECT_NE(named.find(" is the smallest that fits ("), std::string::npos) << named;
  ASSERT_GT(fitting, 50);

  // The size named builds; one byte less does not.
  const ProcessResult fits = kalder(dir, {"build", "-q", "--block-bytes", std::to_string(fitting), kWordList});
  EXPECT_EQ(fits.exit_code, 0) << fits.err;
  const ProcessResult under = kalder(dir, {"build", "-q", "-o", "under.dic", "--block-bytes", std::to_string(fitting - 1), kWordList});
  EXPECT_EQ(under.exit_code, 1);
  EXPECT_NE(under.err.find("at most 600 blocks"), std::string::npos) << under.err;
}

// Block 0 (key 729): a, able, about; block 1 (key 2234): cat, cats. The
// header is 16 bytes, so block 0 holds bytes 16 to 24 and block 1 begins
// at 25.
const char kBlockZero[] = "00 61 01 62 CA 02 6F 75 74";
const char kBlockOne[] = "00 63 61 74 03 73";

TEST(KalderCheck, FindsEachKindOfDamage) {
  struct Case { const char* what; uint16_t key_one; const char* zero; const char* one; size_t patch_at; const char* patch; const char* report; } cases[] = {
      {"block count 0", 2234, kBlockZero, kBlockOne, 0, "00 00", "header, byte 0: block count 0"},
      {"block key out of order", 729, kBlockZero, kBlockOne, 0, "", "block 1, byte 8: block key 729"},
      {"prefix count too large", 2234, "00 61 05 62 CA 02 6F 75 74", kBlockOne, 0, "", "block 0, byte 18: entry cannot be decoded: prefix count 5"},
      {"fragment code 0xE2", 2234, "00 61 01 62 E2 02 6F 75 74", kBlockOne, 0, "", "block 0, byte 18: entry cannot be decoded: byte 226"},
      {"a repeated word", 2234, kBlockZero, "00 63 61 74 00 63 61 74", 0, "", "block 1, byte 29: word 'cat' is repeated"},
      {"words out of order", 2234, kBlockZero, "00 63 61 74 73 00 63 61 74", 0, "", "block 1, byte 30: word 'cat' does not come after 'cats'"},
      {"word outside its block", 2234, "00 61 01 62 CA 00 63 6F 77", kBlockOne, 0, "", "block 0, byte 21: word 'cow' has key 2615, outside the block's range 729 to 2233"},
      {"first entry takes letters", 2234, kBlockZero, "01 61 74 03 73", 0, "", "block 1, byte 25: first entry has prefix count 1"},
      {"first key above a", 2234, kBlockZero, kBlockOne, 6, "20 03", "header, byte 6: first block key 800 is above 729, the key of 'a': words with a lower key have no block"},
  };
  for (const Case& c : cases) {
    std::string image = make_dictionary(
        {{729, from_hex(c.zero)}, {c.key_one, from_hex(c.one)}});
    const std::string patch = from_hex(c.patch);
    image.replace(c.patch_at, patch.size(), patch);
    TempDir dir;
    dir.write("KALDER.DIC", image);
    const ProcessResult check = kalder(dir, {"check"});
    EXPECT_EQ(check.exit_code, 1) << c.what;
    EXPECT_NE(check.out.find("KALDER.DIC: " + std::string(c.report)),
              std::string::npos)
        << c.what << ":\n" << check.out;
  }

  // The undamaged dictionary passes.
  TempDir dir;
  dir.write("KALDER.DIC", make_dictionary({{729, from_hex(kBlockZero)},
                                           {2234, from_hex(kBlockOne)}}));
  const ProcessResult check = kalder(dir, {"check"});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(kalder(dir, {"list"}).out, "a\nable\nabout\ncat\ncats\n");
}

TEST(KalderCheck, WordsOtherProgramsStoredAreNotedAndFound) {
  // Block 0 begins with "1st" and "Abc", which sort before "a" and whose
  // keys lie outside every range of letters.
  TempDir dir;
  dir.write("KALDER.DIC",
            make_dictionary({{729, from_hex("00 31 73 74 00 41 62 63 00 61 01 62 CA 02 6F 75 74")},
                             {2234, from_hex(kBlockOne)}}));
  const ProcessResult check = kalder(dir, {"check"});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(check.out,
            "KALDER.DIC: note: 2 words hold other characters than lower-case "
            "letters and apostrophes (the first, '1st', at block 0, byte 16); "
            "lookup and spell find them as they are stored\n");

  const ProcessResult lookup = kalder(dir, {"lookup", "Abc", "abc", "1st", "ABLE", "cats"});
  EXPECT_EQ(lookup.out, "Abc\tfound\nabc\tnot found\n1st\tfound\nABLE\tfound\ncats\tfound\n");
  const ProcessResult spell = kalder(dir, {"spell"}, "Abc able, abc CAT\n");
  EXPECT_EQ(spell.out, "abc\n");
}

TEST(KalderDiff, WordsOnlyInOneAndTheExitCode) {
  TempDir dir;
  dir.write("old.txt", "ant\nbee\ncat\ndog\n");
  dir.write("new.txt", "Ant\naardvark\ncat\ndogs\nemu\n");
  ASSERT_EQ(kalder(dir, {"build", "-o", "VESKOR.BAK", "old.txt"}).exit_code, 0);
  ASSERT_EQ(kalder(dir, {"build", "new.txt"}).exit_code, 0);
  ASSERT_EQ(kalder(dir, {"build", "-o", "same.dic", "--block-bytes", "5", "old.txt"}).exit_code, 0);
  dir.write("damaged.dic", make_dictionary({{729, from_hex("00 61 05 62")}}));

  const ProcessResult changed = kalder(dir, {"diff", "VESKOR.BAK", "KALDER.DIC"});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_EQ(changed.out, "+aardvark\n-bee\n-dog\n+dogs\n+emu\n");
  // Other blocks, the same words.
  const ProcessResult equal = kalder(dir, {"diff", "VESKOR.BAK", "same.dic"});
  EXPECT_EQ(equal.exit_code, 0) << equal.err;
  EXPECT_EQ(equal.out, "");

  struct Trouble { std::vector<std::string> args; const char* err; } troubles[] = {
      {{"diff", "VESKOR.BAK", "missing.dic"}, "kalder: missing.dic: cannot be opened: No such file or directory\n"},
      {{"diff", "old.txt", "KALDER.DIC"}, "kalder: old.txt: not a sound dictionary"},
      {{"diff", "damaged.dic", "KALDER.DIC"}, "kalder: damaged.dic: block 0, byte 14: entry cannot be decoded\n"},
  };
  for (const Trouble& t : troubles) {
    const ProcessResult result = kalder(dir, t.args);
    EXPECT_EQ(result.exit_code, 2) << t.err;
    EXPECT_EQ(result.out, "") << t.err;
    EXPECT_EQ(result.err.rfind(t.err, 0), 0u) << result.err;
  }
}

TEST(KalderDiff, ShowsWhatAnUpdateChanged) {
  TempDir dir;
  dir.write("words.txt", "ant\nbee\ncat\n");
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);
  dir.write("KALDER.ADD", "A emu\r\nD cat\r\nA bee\r\n");
  // The backup beside the dictionary; keep the list.
  ASSERT_EQ(run_dorvant(dir.path(), "c\nn\n").exit_code, 0);
  const ProcessResult diff = kalder(dir, {"diff", "VESKOR.BAK", "KALDER.DIC"});
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_EQ(diff.out, "-cat\n+emu\n");
}

TEST(KalderSpell, WordsOfUtf8TextStayWhole) {
  TempDir dir;
  dir.write("words.txt", "the\nnaive\ncafe\ndon't\nquick\nfox\n");
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);
  // Accented letters belong to their word; dashes, typographic quotes
  // and spaces outside ASCII do not; a typographic apostrophe is one; a
  // byte that is no UTF-8 is a letter.
  const ProcessResult spell = kalder(
      dir, {"spell"},
      "The naïve café\u2014\u201cquick\u201d don\u2019t fox\u00a0"
      "Zürich's fox\xe9s naïve\n");
  EXPECT_EQ(spell.exit_code, 1);
  EXPECT_EQ(spell.out, "naïve\ncafé\nZürich's\nfox\xe9s\n");
  EXPECT_EQ(spell.err, "");
  EXPECT_EQ(kalder(dir, {"spell"}, "\u2018the\u2019 quick fox\n").exit_code, 0);
}

TEST(KalderCommands, AnswersAndExitCodes) {
  TempDir dir;
  dir.write("words.txt", "the\nquick\nbrown\nfox\njumps\nover\nlazy\ndog\ndog's\n");
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);

  const ProcessResult lookup = kalder(dir, {"lookup", "fox", "cat", "Dog's"});
  EXPECT_EQ(lookup.exit_code, 1);
  EXPECT_EQ(lookup.out, "fox\tfound\ncat\tnot found\nDog's\tfound\n");
  EXPECT_EQ(kalder(dir, {"lookup", "fox", "dog"}).exit_code, 0);

  // Each unknown word once, in the order met; quotes around words and
  // other characters are not part of them.
  dir.write("text.txt", "The 'quick' brown fox jumpd over teh lazy dog's back;\nteh fox jumpd.\n");
  const ProcessResult spell = kalder(dir, {"spell", "text.txt"});
  EXPECT_EQ(spell.exit_code, 1);
  EXPECT_EQ(spell.out, "jumpd\nteh\nback\n");
  const ProcessResult known = kalder(dir, {"spell"}, "the lazy dog\n");
  EXPECT_EQ(known.exit_code, 0);
  EXPECT_EQ(known.out, "");

  struct Usage { std::vector<std::string> args; int code; const char* out; } usages[] = {
      {{"--help"}, 0, "Usage: kalder"},
      {{"--version"}, 0, "kalder "},
      {{"build", "-o", "x.dic", "no-such-list"}, 2, ""},
      {{"-d", "no-such.dic", "list"}, 2, ""},
      {{"-d", "words.txt", "check"}, 1, "words.txt: header"},
  };
  for (const Usage& u : usages) {
    const ProcessResult result = kalder(dir, u.args);
    EXPECT_EQ(result.exit_code, u.code) << (u.args.empty() ? "" : u.args[0]);
    EXPECT_EQ(result.out.rfind(u.out, 0), 0u) << result.out;
  }
}

// list, check and stats take the dictionary as diff takes its files; -d
// still names it, and lookup and spell take it by -d.
TEST(KalderFiles, CommandsTakeTheDictionaryAsTheirArgument) {
  TempDir dir;
  dir.write("words.txt", "emu\nyak\n");
  ASSERT_EQ(kalder(dir, {"build", "-o", "other.dic", "words.txt"}).exit_code, 0);
  dir.write("damaged.dic", make_dictionary({{729, from_hex("00 61 05 62")}}));
  struct Case { std::vector<std::string> args; int code; std::string out; } cases[] = {
      {{"list", "other.dic"}, 0, "emu\nyak\n"},
      {{"-d", "other.dic", "list"}, 0, "emu\nyak\n"},
      {{"check", "other.dic"}, 0, ""},
      {{"check", "damaged.dic"}, 1, "damaged.dic: block 0, byte 14: "},
      {{"stats", "other.dic"}, 0, "blocks 1\nwords 2\n"},
      {{"-d", "other.dic", "lookup", "yak"}, 0, "yak\tfound\n"},
      {{"-d", "other.dic", "spell"}, 1, "gnu\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = kalder(dir, c.args, "gnu emu\n");
    EXPECT_EQ(result.exit_code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
  }
}

// Writes text into the FIFO at path once a reader opens it, on a thread of
// its own, as a program at the other end would.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string text)
      : path_(path), thread_([path, text = std::move(text)] {
          // A reader that leaves early makes the writes fail, not the test.
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          const int fd = ::open(path.c_str(), O_WRONLY);
          if (fd < 0) return;
          // Twice, with a pause, so that the reader meets a pipe that
          // gives part of the text at a time.
          const size_t half = text.size() / 2;
          (void)!::write(fd, text.data(), half);
          ::usleep(20000);
          (void)!::write(fd, text.data() + half, text.size() - half);
          ::close(fd);
        }) {}
  // A reader of its own lets the writer's open return if the program
  // never opened the FIFO.
  ~FifoWriter() {
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    thread_.join();
    if (reader >= 0) ::close(reader);
  }

 private:
  std::string path_;
  std::thread thread_;
};

// Word lists and texts named as files may be pipes and FIFOs: /dev/stdin
// on a pipe, a FIFO in the file system; a directory is no text.
TEST(KalderFiles, PipesAndFifosNamedAsFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  dir.write("words.txt", "ant\nbee\n");
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);

  // Standard input is a pipe from the test.
  ProcessResult spell = kalder(dir, {"spell", "/dev/stdin"}, "ant gnu bee\n");
  EXPECT_EQ(spell.exit_code, 1) << spell.err;
  EXPECT_EQ(spell.out, "gnu\n");
  ProcessResult build =
      kalder(dir, {"build", "-o", "piped.dic", "/dev/stdin"}, "yak\nemu\n");
  EXPECT_EQ(build.exit_code, 0) << build.err;
  EXPECT_EQ(kalder(dir, {"list", "piped.dic"}).out, "emu\nyak\n");
  {
    FifoWriter writer(dir.file("fifo"), "bee cow ant owl\n");
    spell = kalder(dir, {"spell", "words.txt", "fifo"});
  }
  EXPECT_EQ(spell.exit_code, 1) << spell.err;
  EXPECT_EQ(spell.out, "cow\nowl\n");
  {
    FifoWriter writer(dir.file("fifo"), "cow\nowl\n");
    build = kalder(dir, {"build", "-o", "fifo.dic", "fifo", "words.txt"});
  }
  EXPECT_EQ(build.exit_code, 0) << build.err;
  EXPECT_EQ(kalder(dir, {"list", "fifo.dic"}).out, "ant\nbee\ncow\nowl\n");

  dir.make_subdir("sub");
  spell = kalder(dir, {"spell", "sub"});
  EXPECT_EQ(spell.exit_code, 2);
  EXPECT_EQ(spell.err, "kalder: sub: cannot be read: Is a directory\n");
}

// A dictionary may come through a pipe too: "-", /dev/stdin, a FIFO; it is
// read to its end, but never further than a dictionary can reach.
TEST(KalderFiles, DictionariesAreReadFromPipesAndFifos) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  dir.write("words.txt", "ant\nbee\n");
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);
  const std::string dictionary = dir.read("KALDER.DIC");
  struct Case { std::vector<std::string> args; int code; std::string out; } cases[] = {
      {{"list", "-"}, 0, "ant\nbee\n"},
      {{"-d", "-", "list"}, 0, "ant\nbee\n"},
      {{"check", "/dev/stdin"}, 0, ""},
      {{"stats", "-"}, 0, "blocks 1\nwords 2\n"},
      {{"-d", "-", "lookup", "bee", "cow"}, 1, "bee\tfound\ncow\tnot found\n"},
      {{"diff", "-", "KALDER.DIC"}, 0, ""},
  };
  for (const Case& c : cases) {
    const ProcessResult result = kalder(dir, c.args, dictionary);
    EXPECT_EQ(result.exit_code, c.code) << c.args[0] << " " << c.args[1] << result.err;
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
  }
  // A dictionary cut short in the pipe is unsound, not a read error.
  ProcessResult cut = kalder(dir, {"check", "-"}, dictionary.substr(0, 7));
  EXPECT_EQ(cut.exit_code, 1);
  ProcessResult diff;
  {
    FifoWriter writer(dir.file("fifo"), dictionary);
    diff = kalder(dir, {"diff", "KALDER.DIC", "fifo"});
  }
  EXPECT_EQ(diff.exit_code, 0) << diff.err;
  EXPECT_EQ(diff.out, "");
  const ProcessResult endless = kalder(dir, {"check", "/dev/zero"});
  EXPECT_EQ(endless.exit_code, 2);
  EXPECT_EQ(endless.err,
            "kalder: /dev/zero: cannot be read: longer than any dictionary "
            "(more than 1328166 bytes)\n");
}

// A command line that cannot be used: the problem in one line, the hint,
// exit 64, nothing on standard output.
TEST(KalderCommands, UnusableCommandLinesAreShortAndExit64) {
  TempDir dir;
  dir.write("words.txt", "fox\n");
  ASSERT_EQ(kalder(dir, {"build", "words.txt"}).exit_code, 0);
  struct Case { std::vector<std::string> args; std::string problem; } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"list", "-x"}, "unknown option '-x'"},
      {{"--x\ny\x1b[2J"}, "unknown option '--x\\x0ay\\x1b[2J'"},
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"build"}, "build needs a word list"},
      {{"build", "--block-bytes", "0", "words.txt"},
       "--block-bytes needs a number from 1 to 15000"},
      {{"-d"}, "-d needs a file"},
      {{"diff", "KALDER.DIC"}, "diff needs two dictionaries"},
      {{"lookup"}, "lookup needs a word"},
      {{"check", "KALDER.DIC", "KALDER.DIC"}, "check takes one dictionary"},
      {{"-d", "KALDER.DIC", "stats", "KALDER.DIC"},
       "stats takes its dictionary once: -d FILE or FILE"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = kalder(dir, c.args);
    EXPECT_EQ(result.exit_code, 64) << c.problem;
    EXPECT_EQ(result.out, "") << c.problem;
    EXPECT_EQ(result.err, "kalder: " + c.problem + "\nTry 'kalder --help'.\n");
  }
}

}  // namespace
}  // namespace dorvant::testing
