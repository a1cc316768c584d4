// The block edits through whole runs: each kind of edit byte for byte, an
// entry coded afresh that needs more room than lies in front of it,
// additions refused at 15000 bytes, and blocks emptied and filled again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dictionary_image.h"
#include "support/fault_sweep_oracle.h"
#include "dictionary_builder.h"
#include "support/temp_dir.h"
#include "unit/merge_fixture.h"

namespace dorvant::testing {
namespace {

// One run as a table row: the blocks and the list that go in, the blocks and the merge messages
// that must come out. Messages stand in the order of the sorted words, not in that of the list.
struct EditCase {
  const char* name;
  std::vector<KeyedBlock> before;
  std::string list;
  std::vector<KeyedBlock> after;
  std::string messages;
};

// Compares the whole file, header included, with one built from the expected blocks. The checker
// then reads the same file on its own, so a row whose expected bytes are themselves malformed
// fails too. The exit code must be 0 even when words were reported and not applied.
void expect_case(const EditCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  UpdateResult result = update(dir, make_dictionary(c.before), c.list);
  EXPECT_EQ(result.code, 0) << result.output;
  EXPECT_EQ(merge_messages(result.output), c.messages);
  EXPECT_EQ(first_difference(result.dictionary, make_dictionary(c.after)), "");
  EXPECT_EQ(view_dictionary(dir.file("KALDER.DIC")).problems,
            std::vector<std::string>{});
}

TEST(MergeEdits, EachKindOfEditByteForByte) {
  const std::string tail = from_hex("00 6E 6F");  // "no", a block behind
  // An entry is a count of letters shared with the word before, then the rest in letters or group
  // codes. In the first row 03 C1 is box + er, and 04 73 stays as it was because boxer still
  // precedes boxes. Deleting mot turns motion from 03 A5 (mot + ion) into 02 97 (mo + tion). With
  // mumble gone, mustard is coded from its first letter, so E0 can stand for us, whose u was in
  // the shared part before. New words put at position 0 are stored whole: apple gets count 0
  // although ant precedes it.
  const EditCase cases[] = {
      {"box before boxer",
       {{729, from_hex("00 62 6F 78 65 72 04 73")}, {10206, tail}},
       "A box\n",
       {{729, from_hex("00 62 6F 78 03 C1 04 73")}, {10206, tail}},
       "\n  Adding box"},
      {"boxen between box and boxer",
       {{729, from_hex("00 62 6F 78 03 C1 04 73")}, {10206, tail}},
       "A boxen\n",
       {{729, from_hex("00 62 6F 78 03 C0 04 72 04 73")}, {10206, tail}},
       "\n  Adding boxen"},
      {"motor after motion",
       {{729, from_hex("00 6D 6F 74 03 A5")}, {10206, tail}},
       "A motor\n",
       {{729, from_hex("00 6D 6F 74 03 A5 03 D3")}, {10206, tail}},
       "\n  Adding motor"},
      {"deleting mot before motion",
       {{729, from_hex("00 6D 6F 73 73 79 02 74 03 A5 02 75 6C 64")},
        {10206, tail}},
       "D mot\n",
       {{729, from_hex("00 6D 6F 73 73 79 02 97 02 75 6C 64")}, {10206, tail}},
       "\nDeleting mot"},
      {"deleting mumble at the block's start",
       {{729, from_hex("00 6D 75 6D 62 6C 65 02 73 74 B9 64")}, {10206, tail}},
       "D mumble\n",
       {{729, from_hex("00 6D E0 74 B9 64")}, {10206, tail}},
       "\nDeleting mumble"},
      {"deleting motion, then adding motor",
       {{729, from_hex("00 6D 6F 73 73 79 02 74 03 A5")}, {10206, tail}},
       "D motion\nA motor\n",
       {{729, from_hex("00 6D 6F 73 73 79 02 74 03 D3")}, {10206, tail}},
       "\nDeleting motion\n  Adding motor"},
      {"ant and apple before box",
       {{729, from_hex("00 62 6F 78")}, {2234, from_hex("00 63 61 74")}},
       "A apple\nA ant\n",
       {{729, from_hex("00 61 6E 74 00 61 70 70 6C 65 00 62 6F 78")},
        {2234, from_hex("00 63 61 74")}},
       "\n  Adding ant\n  Adding apple"},
      {"A bat, D cat, A cow in one block",
       {{729, from_hex("00 62 61 74 00 63 61 74 00 64 6F 67")}},
       "A bat\nD cat\nA cow\n",
       {{729, from_hex("00 62 61 74 00 63 6F 77 00 64 6F 67")}},
       "\n *** bat *** Word already in dictionary\nDeleting cat"
       "\n  Adding cow"},
      {"records in adjacent blocks",
       {{729, from_hex("00 61 6E 74")},
        {2234, from_hex("00 63 61 74")},
        {2916, from_hex("00 64 6F 67")}},
       "A cow\nA apple\n",
       {{729, from_hex("00 61 6E 74") + coded("ant", "apple")},
        {2234, from_hex("00 63 61 74") + coded("cat", "cow")},
        {2916, from_hex("00 64 6F 67")}},
       "\n  Adding apple\n  Adding cow"},
      {"reports leave the block as it was",
       {{729, from_hex("00 62 61 74 00 63 61 74")}, {10206, tail}},
       "A cat\nD bee\nD ant\nD cow\nA bat\n",
       {{729, from_hex("00 62 61 74 00 63 61 74")}, {10206, tail}},
       "\n *** ant *** not in dictionary. Cannot delete."
       "\n *** bat *** Word already in dictionary"
       "\n *** bee *** not in dictionary. Cannot delete."
       "\n *** cat *** Word already in dictionary"
       "\n *** cow *** not in dictionary. Cannot delete."},
  };
  for (const EditCase& c : cases) expect_case(c);
}

TEST(MergeEdits, DeletionBehindAnInsertionOnABuiltDictionary) {
  // The entry at position 0 that is deleted has ab in front of it, so
  // anance is coded after ab, not as a whole word.
  std::vector<uint8_t> image;
  std::string error;
  // An assertion, since the image is of no use to the steps below if the build fails.
  ASSERT_TRUE(kalder::build_image({"ana", "anace"}, kalder::kDefaultBlockBytes,
                                  image, &error))
      << error;
  TempDir dir;
  UpdateResult first =
      update(dir, std::string(image.begin(), image.end()), "D ana\n");
  ASSERT_EQ(first.code, 0);
  // The second run depends on this state: anace is the block's sole entry and lies at position 0,
  // as a whole word of two group codes.
  ASSERT_EQ(hex(first.dictionary), hex(make_dictionary({{729, from_hex("00 B8 98")}})));
  // Just the list is replaced, so the second run works on the dictionary the first one left.
  // Calling update here would overwrite KALDER.DIC.
  dir.write("KALDER.ADD", "A ab\nD anace\nA anance\n");
  UpdateResult second = run_in_process(dir);
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(merge_messages(second.output),
            "\n  Adding ab\nDeleting anace\n  Adding anance");
  // 00 61 62 is ab, and 01 6E 89 is anance as a + n + ance, the a being shared with ab.
  EXPECT_EQ(hex(second.dictionary),
            hex(make_dictionary({{729, from_hex("00 61 62 01 6E 89")}})));
}

TEST(MergeEdits, BlockWhoseSuccessorBeginsInTheNextSegment) {
  // Header 6 + 4 * 6 + 2 * 2 = 34 bytes; block 4 runs from 56034 to 70034,
  // so block 5 has the smaller stored offset 4498.
  std::vector<std::string> words4;
  // The words of block 4 are kept because the entry for aaez depends on the last of them.
  std::vector<KeyedBlock> before;
  const char* prefixes[] = {"aaa", "aab", "aac", "aad", "aae", "aaf"};
  for (const char* prefix : prefixes) {
    // Six blocks of 14000 bytes put the start of block 5 at 34 + 5 * 14000 = 70034, and 70034 -
    // 65536 = 4498.
    before.push_back({word_key(prefix),
                      filled_block(prefix, 14000,
                                   prefix == prefixes[4] ? &words4 : nullptr)});
  }
  std::vector<KeyedBlock> after = before;
  // The words of a filled block go on after the prefix with letters up to y, so aaez sorts behind
  // all of them and is simply appended.
  after[4].bytes += coded(words4.back(), "aaez");
  // aafaa goes in right after block 5's first entry, aafa, in front of
  // aafaaaab (04 61 61 61 62 before).
  after[5].bytes = before[5].bytes.substr(0, 5) + coded("aafa", "aafaa") +
                   coded("aafaa", "aafaaaab") + before[5].bytes.substr(10);
  EditCase c{"successor in the next segment", before, "A aafaa\nA aaez\n",
             after, "\n  Adding aaez\n  Adding aafaa"};
  // Guards the literal offsets 5 and 10 above: they hold just as long as this entry takes five
  // bytes.
  ASSERT_EQ(hex(coded("aafa", "aafaaaab")), "04 61 61 61 62");
  expect_case(c);
}

// Entries that grow by more than the room in front of them when coded after
// a new word before them.
TEST(MergeEdits, EntryCodedAfreshLongerThanItsRoom) {
  const std::string tail = from_hex("00 79 6F");  // "yo"
  // The first entry of a block may lack its prefix count: 81 alone is ability, and 62 6F 78 alone
  // is box. Once another word stands in front, the entry needs a count and may lose its group
  // code. So ability grows from 1 byte to the 5 of 01 62 69 6C AA (a + bil + ity), and xabilities
  // from 01 80 to 02 62 69 6C 83 after xa. Such a grown entry is the held entry of the rows below;
  // later records may add words before it, delete it or go past it.
  const EditCase cases[] = {
      {"ability as a single code receiving a",
       {{729, from_hex("81")}, {18630, tail}},
       "A a\n",
       {{729, from_hex("00 61 01 62 69 6C AA")}, {18630, tail}},
       "\n  Adding a"},
      {"box without a prefix count receiving ant",
       {{729, from_hex("62 6F 78")}, {18630, tail}},
       "A ant\n",
       {{729, from_hex("00 61 6E 74 00 62 6F 78")}, {18630, tail}},
       "\n  Adding ant"},
      {"xabilities after x receiving xa",
       {{729, from_hex("00 78 01 80")}, {18630, tail}},
       "A xa\n",
       {{729, from_hex("00 78 01 61 02 62 69 6C 83")}, {18630, tail}},
       "\n  Adding xa"},
      // The held entry is taken back for the next word before it; that
      // one fits in front, exactly, at position 0, so the word after it
      // goes in as a whole word.
      {"further words before a held entry",
       {{729, from_hex("00 78 01 80 01 62")}, {18630, tail}},
       "A xa\nA xab\nA xabil\n",
       {{729, from_hex("00 78 01 61 02 62 00 78 61 62 69 6C 05 83 01 62")},
        {18630, tail}},
       "\n  Adding xa\n  Adding xab\n  Adding xabil"},
      {"a held entry deleted",
       {{729, from_hex("00 78 01 80 01 62")}, {18630, tail}},
       "A xa\nD xabilities\nA xc\n",
       {{729, from_hex("00 78 01 61 01 62 01 63")}, {18630, tail}},
       "\n  Adding xa\nDeleting xabilities\n  Adding xc"},
      {"the walk goes on past a held entry",
       {{729, from_hex("81 07 65 73")}, {18630, tail}},
       "A a\nA abilityes\nA abk\n",
       {{729, from_hex("00 61 01 62 69 6C AA 07 65 73 02 6B")}, {18630, tail}},
       "\n  Adding a\n *** abilityes *** Word already in dictionary"
       "\n  Adding abk"},
      {"the entry after a held entry deleted",
       {{729, from_hex("81 07 65 73 07 65 7A")}, {18630, tail}},
       "A a\nD abilityes\n",
       {{729, from_hex("00 61 01 62 69 6C AA 07 65 7A")}, {18630, tail}},
       "\n  Adding a\nDeleting abilityes"},
  };
  for (const EditCase& c : cases) expect_case(c);
}

TEST(MergeEdits, AdditionThatWouldPassFifteenThousandBytesIsRefused) {
  // Appending "bbbzzzz" after the block's last word costs 5 bytes (03 and
  // four z): a block of 14995 bytes takes it, one of 14996 does not.
  struct Case { int length; bool added; } cases[] = {{14995, true},
                                                     {14996, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::string> words;
    std::string full = filled_block("bbb", c.length, &words);
    TempDir dir;
    // The full block lies between two others that each receive a word, so the run has to carry on
    // with cow after refusing bbbzzzz.
    UpdateResult result =
        update(dir,
               make_dictionary({{729, from_hex("00 61 6E 74")},
                                {word_key("bbb"), full},
                                {2234, from_hex("00 63 61 74")}}),
               "A bbbzzzz\nA apple\nA cow\n");
    EXPECT_EQ(result.code, 0);
    const std::string bbb_message =
        c.added ? "\n  Adding bbbzzzz"
                : "\n *** bbbzzzz *** Block full. Word not added.";
    EXPECT_EQ(merge_messages(result.output),
              "\n  Adding apple" + bbb_message +
                  "\n  Adding cow");
    // The view lists no words when the checker finds problems, so the problems are compared first
    // to show the real cause.
    DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
    EXPECT_EQ(view.problems, std::vector<std::string>{});
    // Block 1 is the filled one. Its length is taken from the start of the block behind it, so a
    // refused word must not have moved that start.
    EXPECT_EQ(view.starts[2] - view.starts[1], c.added ? 15000 : c.length);
    std::vector<std::string> expected = {"ant", "apple"};
    expected.insert(expected.end(), words.begin(), words.end());
    // bbbzzzz comes last among its block's words, since none of the others has a z.
    if (c.added) expected.push_back("bbbzzzz");
    expected.insert(expected.end(), {"cat", "cow"});
    EXPECT_EQ(view.words, expected);
  }
}

TEST(MergeEdits, InsertionRefusedAtTheLimitLeavesTheWalkWhereItWas) {
  // The block is full to the byte; an insertion between two words is
  // refused, and a later deletion in the same block still finds its word.
  std::vector<std::string> words;
  std::string full = filled_block("bbb", 15000, &words);
  TempDir dir;
  // With the digits aaaa and aaab, words 1 and 2 are bbbaaaab and bbbaaabb, and bbbaaaaba falls
  // between them. It would cost two bytes, its count and the a, and leave the entry behind it
  // unchanged, giving 15002.
  const std::string list = "A " + words[1] + "a\nD " + words[2] + "\n";
  UpdateResult result =
      update(dir, make_dictionary({{729, full}}), list);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(merge_messages(result.output),
            "\n *** " + words[1] + "a *** Block full. Word not added."
            "\nDeleting " + words[2]);
  DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  // The refused word is absent and the deleted one gone; the other words must all still be there
  // in order.
  words.erase(words.begin() + 2);
  EXPECT_EQ(view.words, words);
}

TEST(MergeEdits, DeletionThatWouldPassFifteenThousandBytesIsRefused) {
  // conference coded after confer is 2 bytes, after confederations 5: the
  // deletion of confer (2 bytes) makes the block 1 byte longer.
  for (int length : {14999, 15000}) {
    SCOPED_TRACE(length);
    // Every word of the filled part shares just "con" with confederations.
    const std::string tail = coded("cona", "confederations") +
                             coded("confederations", "confer") +
                             coded("confer", "conference");
    // The filled words begin with cona, as a block of this size never gets far enough to change
    // the first of the four digits. They therefore sort before confederations, and the joined
    // block stays in order.
    const std::string front =
        filled_block("con", length - static_cast<int>(tail.size()));
    const std::string dictionary = make_dictionary({{729, front + tail}});
    ASSERT_EQ(front.size() + tail.size(), static_cast<size_t>(length));
    TempDir dir;
    UpdateResult result = update(dir, dictionary, "D confer\n");
    EXPECT_EQ(result.code, 0);
    DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
    EXPECT_EQ(view.problems, std::vector<std::string>{});
    if (length == 15000) {
      EXPECT_EQ(merge_messages(result.output),
                "\n *** confer *** Block full. Word not deleted.");
      // A refused deletion must leave the file byte for byte as it was, with confer and conference
      // in their old coding.
      EXPECT_EQ(first_difference(result.dictionary, dictionary), "");
    } else {
      EXPECT_EQ(merge_messages(result.output), "\nDeleting confer");
      EXPECT_EQ(view.block_length(0), 15000);
      std::vector<std::string> expected = dictionary_words(dictionary);
      const auto deleted =
          std::find(expected.begin(), expected.end(), "confer");
      // Has to stop the test, because erasing at the end position is undefined.
      ASSERT_NE(deleted, expected.end());
      expected.erase(deleted);
      EXPECT_EQ(view.words, expected);
    }
  }
}

TEST(MergeEdits, EmptiedBlockIsWrittenEmptyAndTakesWholeWordsLater) {
  // car is the word the pass holds when it reaches the block of cat.
  const std::vector<KeyedBlock> start = {{729, from_hex("00 63 61 72")},
                                        {2234, from_hex("00 63 61 74")},
                                        {2916, from_hex("00 64 6F 67")}};
  {
    SCOPED_TRACE("emptied and filled in one run");
    TempDir dir;
    UpdateResult result =
        update(dir, make_dictionary(start), "A cas\nD cat\nA cats\nA caw\n");
    EXPECT_EQ(merge_messages(result.output),
              "\n  Adding cas\nDeleting cat\n  Adding cats\n  Adding caw");
    // cats is stored whole, as 00 63 61 74 73. Coded after car, the word held from the block
    // before, it would begin with count 02 and could not be read as the first entry of its block.
    EXPECT_EQ(hex(result.dictionary),
              hex(make_dictionary(
                  {{729, from_hex("00 63 61 72") + coded("car", "cas")},
                   {2234, from_hex("00 63 61 74 73") + coded("cats", "caw")},
                   {2916, from_hex("00 64 6F 67")}})));
  }
  {
    SCOPED_TRACE("emptied, then loaded empty by a later run");
    TempDir dir;
    UpdateResult first = update(dir, make_dictionary(start), "D cat\nD dog\n");
    // An emptied block keeps its key and its place in the index with a length of zero, so later
    // words still have a block to go to.
    EXPECT_EQ(hex(first.dictionary),
              hex(make_dictionary({{729, from_hex("00 63 61 72")},
                                   {2234, ""},
                                   {2916, ""}})));
    EXPECT_EQ(view_dictionary(dir.file("KALDER.DIC")).problems,
              std::vector<std::string>{});
    // Runs on the file with the two empty blocks. Deleting cat again finds nothing to compare with
    // and must be reported, not end the run.
    dir.write("KALDER.ADD", "A cas\nD cat\nA cats\nA catty\nA doe\n");
    UpdateResult second = run_in_process(dir);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(merge_messages(second.output),
              "\n  Adding cas\n *** cat *** not in dictionary. Cannot delete."
              "\n  Adding cats\n  Adding catty\n  Adding doe");
    EXPECT_EQ(hex(second.dictionary),
              hex(make_dictionary(
                  {{729, from_hex("00 63 61 72") + coded("car", "cas")},
                   {2234, coded("???", "cats") + coded("cats", "catty")},
                   {2916, coded("???", "doe")}})));
    EXPECT_EQ(view_dictionary(dir.file("KALDER.DIC")).problems,
              std::vector<std::string>{});
  }
}

// Six additions and five deletions turn the eight words into nine. The block of no lies behind
// them, so its start shows whether the length worked out from the edits is right: a wrong sum
// would put it off the real end of the first block.
TEST(MergeEdits, SeveralEditsInOneBlockSumToItsNewLength) {
  std::vector<std::string> words = {"mad", "made", "madness", "mail", "main",
                                    "major", "make", "male"};
  TempDir dir;
  // Several edits touch neighbours: mad, made and madness go while madam comes in among them, so
  // maid has to be coded after madam and not after a deleted word.
  UpdateResult result = update(
      dir, make_dictionary({{729, block_of(words)}, {10206, from_hex("00 6E 6F")}}),
      "A mab\nD mad\nA madam\nD made\nD madness\nA maid\nD main\nA mainly\n"
      "D male\nA mall\nA malt\n");
  EXPECT_EQ(result.code, 0);
  DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  EXPECT_EQ(view.words,
            (std::vector<std::string>{"mab", "madam", "maid", "mail",
                                      "mainly", "major", "make", "mall",
                                      "malt", "no"}));
}

}  // namespace
}  // namespace dorvant::testing
