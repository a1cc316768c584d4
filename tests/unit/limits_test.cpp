// The limits of the dictionary format and of the list, each on both sides,
// at every layer that judges it: the header check that a run makes before
// it changes anything (reader), kalder's check (checker), kalder's build
// (builder), a whole run and a dry run. A row names its layer; the layers
// of one limit share a table, so that one layer drifting from the others
// shows as a failed row. The list's own stage has its tables in
// update_list_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/header_io.h"
#include "dictionary_builder.h"
#include "dictionary_checker.h"
#include "dictionary_file.h"
#include "run/run.h"
#include "support/dictionary_image.h"
#include "support/memory_platform.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

enum class Layer { kEncoder, kReader, kChecker, kBuilder, kRun, kDryRun };

const char* layer_name(Layer layer) {
  switch (layer) {
    case Layer::kEncoder: return "encoder";
    case Layer::kReader: return "reader";
    case Layer::kChecker: return "checker";
    case Layer::kBuilder: return "builder";
    case Layer::kRun: return "run";
    case Layer::kDryRun: return "dry run";
  }
  return "?";
}

// What a layer is given: the dictionary file (reader, checker, runs), the
// words and fill size that should make that very file (builder; the
// encoder codes the last two words); for a run, the list and the
// dictionary the run should leave.
struct Subject {
  std::string image;
  std::vector<std::string> words;
  int32_t block_bytes = kalder::kDefaultBlockBytes;
  std::string list;
  std::string after;  // KALDER.DIC after a run; "" for the image unchanged
  bool whole_output = false;    // a run's outcome shows all it wrote
  std::string list_transcript;  // what the run should write
};

std::string reader_outcome(const Subject& subject) {
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = subject.image;
  File source;
  const Status opened =
      platform.open_read("KALDER.DIC", ReadMode::kBinary, &source);
  if (!opened.ok()) return opened.describe();
  LayoutProblem problem;
  const bool sound = check_dictionary_header(source, &problem);
  return sound ? "sound" : problem.text;
}

std::string checker_outcome(const Subject& subject) {
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = subject.image;
  kalder::DictionaryFile file;
  std::string error;
  if (!kalder::load_dictionary(platform, "KALDER.DIC", file, &error)) {
    return "not loaded: " + error;
  }
  std::string problems;
  for (const kalder::Problem& problem : kalder::check_dictionary(file)) {
    problems += (problems.empty() ? "" : "; ") + kalder::describe(problem);
  }
  return problems.empty() ? "sound" : problems;
}

std::string builder_outcome(const Subject& subject) {
  std::vector<uint8_t> image;
  std::string error;
  if (!kalder::build_image(subject.words, subject.block_bytes, image, &error)) {
    return "refused: " + error;
  }
  const std::string built(image.begin(), image.end());
  return built == subject.image
             ? "built"
             : "built other bytes: " + first_difference(built, subject.image);
}

// The exit code; for a completed run the record messages, else the whole
// output; and what became of the dictionary and the backup.
std::string run_outcome(const Subject& subject) {
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = subject.image;
  platform.files()["KALDER.ADD"] = subject.list;
  ScriptConsole console("c\nn\n");
  const int code = run_update(platform, console);
  std::string outcome =
      "exit " + std::to_string(code) + ": " +
      (code == 0 && !subject.whole_output ? merge_messages(console.output())
                                          : console.output());
  const std::string expected =
      subject.after.empty() ? subject.image : subject.after;
  const std::string left = platform.contents("KALDER.DIC");
  if (left != expected) {
    outcome += " | KALDER.DIC: " + first_difference(left, expected);
  }
  if (!platform.exists("VESKOR.BAK")) {
    outcome += " | no backup";
  } else if (platform.contents("VESKOR.BAK") != subject.image) {
    outcome += " | backup differs from the dictionary before the run";
  }
  return outcome;
}

// A dry run's exit code and the lines it showed for the records, or its
// whole output when it ended early, and whether it left the files alone.
std::string dry_run_outcome(const Subject& subject) {
  MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = subject.image;
  platform.files()["KALDER.ADD"] = subject.list;
  ScriptConsole console;
  RunOptions options;
  options.dry_run = true;
  const int code = run_update(platform, console, options);
  std::string outcome =
      "exit " + std::to_string(code) + ": " +
      (code == 0 ? dry_run_messages(console.output()) : console.output());
  if (platform.contents("KALDER.DIC") != subject.image) {
    outcome += " | KALDER.DIC changed";
  }
  if (!platform.exists("VESKOR.BAK")) outcome += " | no backup";
  return outcome;
}

std::string outcome_of(Layer layer, const Subject& subject) {
  switch (layer) {
    case Layer::kEncoder:  // the last word coded after the one before
      return hex(
          coded(subject.words[subject.words.size() - 2], subject.words.back()));
    case Layer::kReader: return reader_outcome(subject);
    case Layer::kChecker: return checker_outcome(subject);
    case Layer::kBuilder: return builder_outcome(subject);
    case Layer::kRun: return run_outcome(subject);
    case Layer::kDryRun: return dry_run_outcome(subject);
  }
  return "?";
}

struct LimitCase {
  Layer layer;
  const char* side;
  Subject subject;
  std::string expected;
};

void expect_cases(const std::vector<LimitCase>& cases) {
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::string(layer_name(c.layer)) + ", " + c.side);
    EXPECT_EQ(outcome_of(c.layer, c.subject), c.expected);
  }
}

Subject blocks_subject(int count) {
  Subject subject;
  subject.image = one_word_blocks(count);
  for (int i = 0; i < count; ++i) subject.words.push_back(three_letters(i));
  // A fill size below any two entries: every key a block of its own.
  subject.block_bytes = 1;
  // A word for the first block and one for the last: every block's offset
  // moves, and the last block is loaded through the 600th offset.
  const std::string last = three_letters(count - 1);
  subject.list = "A aaaz\nA " + last + "s\n";
  std::vector<std::string> extra(static_cast<size_t>(count));
  extra.front() = coded("aaa", "aaaz");
  extra.back() = coded(last, last + "s");
  subject.after = one_word_blocks(count, extra);
  return subject;
}

const char kNotSound[] =
    "exit 1: DORVANT\n\n*** KALDER.DIC is not a sound dictionary: ";
const char kNothingChanged[] = ".\n    Nothing has been changed. | no backup";

TEST(FormatLimits, SixHundredBlocks) {
  const Subject at = blocks_subject(600);
  Subject past = blocks_subject(601);
  past.after = "";  // a run refuses it as it stands
  const std::string too_many = "block count 601 is outside 1 to 600";
  expect_cases({
      {Layer::kReader, "600 blocks", at, "sound"},
      {Layer::kReader, "601 blocks", past, too_many},
      {Layer::kChecker, "600 blocks", at, "sound"},
      {Layer::kChecker, "601 blocks", past, "header, byte 0: " + too_many},
      {Layer::kBuilder, "600 keys", at, "built"},
      // Two words a block from a fill size of 6: 4 bytes for a block's
      // first word, 2 for the next (3 where the second letter changes,
      // which falls on a block's first word every 26 words).
      {Layer::kBuilder, "601 keys", past,
       "refused: 601 blocks would be needed; a dictionary has at most 600 "
       "blocks; --block-bytes 6 is the smallest that fits (301 blocks)"},
      {Layer::kRun, "600 blocks", at, "exit 0: \n  Adding aaaz\n  Adding axbs"},
      {Layer::kRun, "601 blocks", past, kNotSound + too_many + kNothingChanged},
      {Layer::kDryRun, "600 blocks", at,
       "exit 0: \n  Adding aaaz\n  Adding axbs | no backup"},
      {Layer::kDryRun, "601 blocks", past,
       kNotSound + too_many + kNothingChanged},
  });
}

// 89 blocks of words of their own key (block i's words begin with
// prefix_of(i)), block 87 of the given length, the others 14890 bytes but
// the last 200, and block 0 followed by tail. With 20 wrap entries the
// header is 402 bytes, and the last block begins at
// 402 + 87 * 14890 + block_87 = 1295832 + block_87.
struct ReachLayout {
  std::vector<KeyedBlock> blocks;
  std::vector<std::string> words;
};

ReachLayout reach_layout(int block_87, const std::string& tail = "") {
  ReachLayout layout;
  for (int b = 0; b < 89; ++b) {
    const int length = b == 87 ? block_87 : b == 88 ? 200 : 14890;
    std::vector<std::string> words;
    const std::string prefix = prefix_of(b);
    layout.blocks.push_back(
        {b == 0 ? kalder::kFirstLetterKey : word_key(prefix.c_str()),
         filled_block(prefix, length, &words)});
    layout.words.insert(layout.words.end(), words.begin(), words.end());
  }
  layout.blocks[0].bytes += tail;
  return layout;
}

// The dictionary of reach_layout(block_87), and the words that make it
// with blocks filled up to 15000 bytes: no two of these blocks fit one.
Subject segments_subject(int block_87) {
  const ReachLayout layout = reach_layout(block_87);
  Subject subject;
  subject.image = make_dictionary(layout.blocks);
  subject.words = layout.words;
  subject.block_bytes = 15000;
  return subject;
}

// A run that appends baazzzzz to block 0 (6 bytes: the count 3 and five
// letters), moving the last block's start by 6.
Subject reach_subject(int block_87) {
  std::vector<std::string> words;
  filled_block(prefix_of(0), 14890, &words);
  const std::string added = prefix_of(0) + "zzzzz";
  Subject subject;
  subject.image = make_dictionary(reach_layout(block_87).blocks);
  subject.list = "A " + added + "\n";
  subject.after = make_dictionary(
      reach_layout(block_87, coded(words.back(), added)).blocks);
  return subject;
}

// Block 0 ends with baab, baabt and baabtency; baabtency coded after baab
// is longer than after baabt and baabt together, so deleting baabt grows
// block 0, by deletion_growth() bytes.
std::string deletion_tail(const std::string& last) {
  return coded(last, "baab") + coded("baab", "baabt") +
         coded("baabt", "baabtency");
}

int deletion_growth() {
  return static_cast<int>(coded("baab", "baabtency").size() -
                          coded("baab", "baabt").size() -
                          coded("baabt", "baabtency").size());
}

// A run that deletes baabt from block 0, the last block's start moved by
// deletion_growth() to start_after.
Subject deletion_reach_subject(int32_t start_after) {
  std::vector<std::string> words;
  filled_block(prefix_of(0), 14890, &words);
  const std::string tail = deletion_tail(words.back());
  const int block_87 =
      static_cast<int>(start_after - 1295832 -
                       static_cast<int32_t>(tail.size()) - deletion_growth());
  Subject subject;
  subject.image = make_dictionary(reach_layout(block_87, tail).blocks);
  subject.list = "D baabt\n";
  subject.after =
      make_dictionary(reach_layout(block_87, coded(words.back(), "baab") +
                                                 coded("baab", "baabtency"))
                          .blocks);
  return subject;
}

// Block starts must stay below 20 * 65536 = 1310720, the 20 segments that
// 20 wrap entries can name.
TEST(FormatLimits, TwentySegments) {
  // The last block at 1310719 (20 segments), or at 1310721 behind a header
  // of 20 wrap entries: in a 21st segment, whose entry makes the header 404
  // bytes, so at 1310723. (At 1310720 exactly the builder may start no
  // block, a 64 KiB boundary.)
  const Subject at = segments_subject(14887);
  const Subject past = segments_subject(14889);
  const std::string too_many = "wrap count 21 is outside 1 to 20";
  // The addition brings the last block to 1310719, or would bring it to
  // 1310720.
  Subject reach_at = reach_subject(14881);
  Subject reach_past = reach_subject(14882);
  reach_past.after = "";
  ASSERT_GT(deletion_growth(), 0);
  const Subject deletion_at = deletion_reach_subject(1310719);
  Subject deletion_past = deletion_reach_subject(1310720);
  deletion_past.after = "";
  expect_cases({
      {Layer::kReader, "last block at 1310719", at, "sound"},
      {Layer::kReader, "last block at 1310723", past, too_many},
      {Layer::kChecker, "last block at 1310719", at, "sound"},
      {Layer::kChecker, "last block at 1310723", past,
       "header, byte 2: " + too_many},
      {Layer::kBuilder, "last block at 1310719", at, "built"},
      {Layer::kBuilder, "last block at 1310723", past,
       "refused: the dictionary would reach 21 segments of 64 KiB; a "
       "dictionary has at most 20 wrap entries"},
      {Layer::kRun, "last block at 1310723", past,
       kNotSound + too_many + kNothingChanged},
      {Layer::kRun, "an addition to 1310719", reach_at,
       "exit 0: \n  Adding baazzzzz"},
      {Layer::kRun, "an addition to 1310720", reach_past,
       "exit 0: \n *** baazzzzz *** Dictionary full. Word not added."},
      {Layer::kRun, "a deletion to 1310719", deletion_at,
       "exit 0: \nDeleting baabt"},
      {Layer::kRun, "a deletion to 1310720", deletion_past,
       "exit 0: \n *** baabt *** Dictionary full. Word not deleted."},
      {Layer::kDryRun, "an addition to 1310719", reach_at,
       "exit 0: \n  Adding baazzzzz | no backup"},
      {Layer::kDryRun, "an addition to 1310720", reach_past,
       "exit 0: \n *** baazzzzz *** Dictionary full. Word not added. | no "
       "backup"},
  });
}

// Both table limits at once: 600 blocks, block i of words beginning
// prefix_of(i), 2074 bytes each but block 598 (2484) and the last (200),
// and block 0 followed by tail. With 19 wrap entries the header is 2444
// bytes and the last block begins at 1245180, 4 bytes short of segment 19.
std::vector<KeyedBlock> largest_header_blocks(const std::string& tail,
                                              std::vector<std::string>* words) {
  std::vector<KeyedBlock> blocks;
  for (int b = 0; b < 600; ++b) {
    const int length = b == 598 ? 2484 : b == 599 ? 200 : 2074;
    std::vector<std::string> block_words;
    const std::string prefix = prefix_of(b);
    blocks.push_back(
        {b == 0 ? kalder::kFirstLetterKey : word_key(prefix.c_str()),
         filled_block(prefix, length, &block_words)});
    if (words != nullptr) {
      words->insert(words->end(), block_words.begin(), block_words.end());
    }
  }
  blocks[0].bytes += tail;
  return blocks;
}

// The header at its largest, 600 blocks and 20 wrap entries: an addition
// to block 0 carries the last block into segment 19, the header grows by
// a wrap entry to 2446 bytes, and every block moves behind it.
TEST(FormatLimits, SixHundredBlocksInTwentySegments) {
  std::vector<std::string> block0;
  filled_block(prefix_of(0), 2074, &block0);
  const std::string added = prefix_of(0) + "zzzzz";
  Subject grown;
  grown.image = make_dictionary(
      largest_header_blocks(coded(block0.back(), added), &grown.words));
  grown.words.insert(grown.words.begin() + static_cast<long>(block0.size()),
                     added);
  grown.block_bytes = 1;
  Subject run;
  run.image = make_dictionary(largest_header_blocks("", nullptr));
  run.list = "A " + added + "\n";
  run.after = grown.image;
  ASSERT_EQ(run.image.substr(0, 4), from_hex("58 02 13 00"));    // 600, 19
  ASSERT_EQ(grown.image.substr(0, 4), from_hex("58 02 14 00"));  // 600, 20
  expect_cases({
      {Layer::kReader, "the largest header", grown, "sound"},
      {Layer::kChecker, "the largest header", grown, "sound"},
      {Layer::kBuilder, "the largest header", grown, "built"},
      {Layer::kRun, "a header that grows to the largest", run,
       "exit 0: \n  Adding baazzzzz"},
  });
}

// ant, a block of bbb words of the given length, and cat, each block a
// key of its own.
Subject block_bytes_subject(int length, bool add_words) {
  std::vector<std::string> words;
  const std::string middle = filled_block("bbb", length, &words);
  Subject subject;
  subject.words = {"ant"};
  subject.words.insert(subject.words.end(), words.begin(), words.end());
  subject.words.push_back("cat");
  subject.image =
      make_dictionary({{kalder::kFirstLetterKey, from_hex("00 61 6E 74")},
                       {word_key("bbb"), middle},
                       {word_key("cat"), from_hex("00 63 61 74")}});
  if (add_words) {
    // The full block is loaded and walked, the block after it edited.
    subject.list = "A bbba\nA cats\n";
    subject.after =
        make_dictionary({{kalder::kFirstLetterKey, from_hex("00 61 6E 74")},
                         {word_key("bbb"), middle},
                         {word_key("cat"), from_hex("00 63 61 74 03 73")}});
  }
  return subject;
}

// A block holds at most 15000 bytes, the buffer a run loads it into. (The
// edits that would grow a block past it are refused in the merge tests.)
TEST(FormatLimits, FifteenThousandBytesABlock) {
  const Subject at = block_bytes_subject(15000, true);
  const Subject past = block_bytes_subject(15001, false);
  const std::string too_long = "block 1 is 15001 bytes long, more than 15000";
  expect_cases({
      {Layer::kReader, "15000 bytes", at, "sound"},
      {Layer::kReader, "15001 bytes", past, too_long},
      {Layer::kChecker, "15000 bytes", at, "sound"},
      {Layer::kChecker, "15001 bytes", past, "block 1, byte 24: " + too_long},
      {Layer::kBuilder, "words of one key in 15000 bytes", at, "built"},
      {Layer::kBuilder, "words of one key in 15001 bytes", past,
       "refused: the " + std::to_string(past.words.size() - 2) +
           " words beginning 'bbb' need 15001 bytes in one block, more than "
           "the 15000 a block may hold; words whose first three letters "
           "agree share a block, so no --block-bytes helps"},
      {Layer::kRun, "15000 bytes", at,
       "exit 0: \n *** bbba *** Word already in dictionary\n  Adding cats"},
      {Layer::kRun, "15001 bytes", past,
       kNotSound + too_long + kNothingChanged},
  });
}

// One block of ant, a word of ant and b's, and antz; the long word's
// entry is 03 and its b's, one literal each. The list adds one word: the
// walk to antzz decodes the long word, the walk to anu steps over it (and
// antz), since both keep more letters than anu shares with ant.
Subject word_length_subject(int letters, bool coded_by_the_encoder,
                            const std::string& added = "antzz") {
  const std::string tail(static_cast<size_t>(letters - 3), 'b');
  const std::string long_word = "ant" + tail;
  Subject subject;
  subject.words = {"ant", long_word, "antz"};
  subject.image =
      make_dictionary({{kalder::kFirstLetterKey,
                        coded_by_the_encoder
                            ? block_of(subject.words)
                            : std::string(1, '\0') + "ant" + std::string(1, 3) +
                                  tail + coded(long_word, "antz")}});
  subject.list = "A " + added + "\n";
  subject.after =
      make_dictionary({{kalder::kFirstLetterKey,
                        block_of({"ant", long_word, "antz", added})}});
  return subject;
}

// A dictionary word has at most 40 letters, the room of the decoder's
// word before. Words of the list have at most 30 and never reach it, but
// a dictionary may hold longer words.
TEST(FormatLimits, FortyLettersAWord) {
  const Subject at = word_length_subject(40, true);
  Subject past = word_length_subject(41, false);
  const Subject stepped_at = word_length_subject(40, true, "anu");
  Subject stepped_past = word_length_subject(41, false, "anu");
  // The walk meets the word before KALDER.DIC is emptied: the run ends
  // with the dictionary as it was.
  past.after = past.image;
  stepped_past.after = stepped_past.image;
  const std::string damaged =
      "exit 9: DORVANT\nReading the list of words in KALDER.ADD ...."
      "\nAlphabetizing the list of words in KALDER.ADD ...."
      "\nTotal word count is: 1" +
      kDriveQuestion + "\n\nCreating VESKOR.BAK ....." + kProblemUnchanged;
  const std::string long_word = "ant" + std::string(38, 'b');
  // Header 12 bytes: the long word's entry begins at 16.
  const std::string undecodable =
      "block 0, byte 16: entry cannot be decoded: the word would have more "
      "than 40 letters";
  expect_cases({
      {Layer::kReader, "a word of 41 letters", past, "sound"},  // no entry read
      {Layer::kChecker, "a word of 40 letters", at, "sound"},
      {Layer::kChecker, "a word of 41 letters", past, undecodable},
      {Layer::kBuilder, "a word of 40 letters", at, "built"},
      {Layer::kBuilder, "a word of 41 letters", past,
       "refused: word '" + long_word +
           "' has 41 letters; a dictionary word has 1 to 40 letters"},
      {Layer::kRun, "a word of 40 letters", at, "exit 0: \n  Adding antzz"},
      {Layer::kRun, "a word of 41 letters", past, damaged},
      {Layer::kRun, "a word of 40 letters stepped over", stepped_at,
       "exit 0: \n  Adding anu"},
      {Layer::kRun, "a word of 41 letters stepped over", stepped_past,
       damaged},
  });
}

// ant, then two words of shared letters (ant and b's) and c, d: the two
// share shared letters.
Subject shared_subject(int shared) {
  const std::string stem =
      "ant" + std::string(static_cast<size_t>(shared - 3), 'b');
  Subject subject;
  subject.words = {"ant", stem + "c", stem + "d"};
  subject.image =
      make_dictionary({{kalder::kFirstLetterKey, block_of(subject.words)}});
  return subject;
}

// A prefix count is at most 38: the byte 39 is the apostrophe. The
// encoder codes neighbours that share more as if they shared 38; the
// builder refuses them.
TEST(FormatLimits, ThirtyEightSharedLetters) {
  const Subject at = shared_subject(38);
  const Subject past = shared_subject(39);
  expect_cases({
      {Layer::kEncoder, "38 shared", at, "26 64"},
      {Layer::kEncoder, "39 shared", past, "26 62 64"},
      {Layer::kChecker, "38 shared", at, "sound"},
      {Layer::kBuilder, "38 shared", at, "built"},
      {Layer::kBuilder, "39 shared", past,
       "refused: words '" + past.words[1] + "' and '" + past.words[2] +
           "' share 39 leading letters; neighbouring words share at most 38"},
  });
}

// A run on a dictionary of the one word "a" with the list lines given:
// the words that the first `applied` lines add come after "a" in one
// block, in their order, and the transcript says what the list held.
Subject list_subject(const std::vector<std::string>& lines, size_t applied,
                     const std::string& after_reading,
                     const std::string& before_question) {
  Subject subject;
  subject.image =
      make_dictionary({{kalder::kFirstLetterKey, from_hex("00 61")}});
  std::vector<std::string> added;
  for (size_t i = 0; i < lines.size(); ++i) {
    subject.list += lines[i] + "\n";
    if (i < applied) added.push_back(lines[i].substr(2));
  }
  std::sort(added.begin(), added.end());
  std::vector<std::string> words = {"a"};
  words.insert(words.end(), added.begin(), added.end());
  subject.after = make_dictionary({{kalder::kFirstLetterKey, block_of(words)}});
  subject.whole_output = true;
  std::string messages;
  for (const std::string& word : added) messages += "\n  Adding " + word;
  subject.list_transcript =
      "DORVANT\nReading the list of words in KALDER.ADD ...." + after_reading +
      "\nAlphabetizing the list of words in KALDER.ADD ...."
      "\nTotal word count is: " +
      std::to_string(added.size()) + kDriveQuestion +
      "\n\nCreating VESKOR.BAK ....." + messages + kSuccess +
      "\nYour backup dictionary is: C:VESKOR.BAK" + before_question +
      kEraseQuestion;
  return subject;
}

// Lines "A " and a word of prefix and three letters, the i-th of its own.
std::vector<std::string> numbered_lines(int count, const std::string& prefix) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back("A " + prefix + three_letters(i));
  return lines;
}

// The list: 500 lines of the one read of 14990 bytes, words of 30 letters.
TEST(ListLimits, LinesBytesAndLettersOfTheList) {
  const std::string kCutTo500 =
      "\n\n*** Input word list is too large. 500 is maximum at one time."
      "\n    DORVANT will process the first 500 lines.";
  // 499 lines of 30 bytes and one of 20: 14990 bytes; one letter more in
  // the last line makes 14991, and the read ends inside that line.
  const std::string prefix24(24, 'k');
  std::vector<std::string> full = numbered_lines(499, prefix24);
  full.push_back("A " + std::string(17, 'm'));
  std::vector<std::string> over = full;
  over.back() += "m";
  const std::string thirty(30, 'w');
  const std::string thirty_one(31, 'x');
  struct Case {
    const char* side;
    Subject subject;
  } cases[] = {
      {"500 lines", list_subject(numbered_lines(500, "b"), 500, "", "")},
      {"501 lines",
       list_subject(numbered_lines(501, "b"), 500, kCutTo500,
                    "\n*** 1 request in KALDER.ADD was not applied.")},
      {"14990 bytes", list_subject(full, 500, "", "")},
      {"14991 bytes",
       list_subject(
           over, 499,
           "\n\n*** KALDER.ADD is too large to read at one time."
           "\n    It was read only up to line 499; the rest was not used.",
           "\n*** 1 request in KALDER.ADD was not applied, and the "
           "list past line 499 was not read.")},
      {"30 and 31 letters",
       list_subject({"A " + thirty, "A " + thirty_one}, 1,
                    "\n   This word is too long.        -->A " + thirty_one +
                        "<-- Skipping record",
                    "")},
  };
  ASSERT_EQ(cases[2].subject.list.size(), 14990u);
  ASSERT_EQ(cases[3].subject.list.size(), 14991u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    EXPECT_EQ(run_outcome(c.subject), "exit 0: " + c.subject.list_transcript);
  }
}

}  // namespace
}  // namespace dorvant::testing
