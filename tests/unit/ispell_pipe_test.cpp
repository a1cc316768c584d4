// The pipe protocol line by line, on a small dictionary: the answers to
// text (found, near words, none; terse or not), the commands, and the
// words added with * and & reaching KALDER.ADD at # and at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_builder.h"
#include "dictionary_file.h"
#include "ispell_pipe.h"
#include "personal_list.h"
#include "speller.h"
#include "support/memory_platform.h"
#include "word_list.h"

namespace dorvant::kalder {
namespace {

// Runs scripted sessions of the pipe against a dictionary built in memory, so no case touches the
// disk. Each session makes a fresh speller and personal list; only the files in memory and the
// notes pass from one session to the next, which lets a test look for requests saved earlier.
class PipeFixture {
 public:
  PipeFixture() {
    // There is no o'clock here, only oqclock, yet the apostrophes case below expects the text
    // o'clock to be found.
    std::vector<std::string> words = {"the",   "cat",  "sat", "on",  "mat",
                                      "don't", "hello", "help", "world",
                                      "naive", "oqclock"};
    sort_unique(words);
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(build_image(words, kDefaultBlockBytes, image, &error)) << error;
    memory.files()["KALDER.DIC"] = std::string(image.begin(), image.end());
    EXPECT_TRUE(load_dictionary(memory, "KALDER.DIC", file, &error)) << error;
  }

  // The answers to lines, one session; notes gathered.
  std::string session(const std::vector<std::string>& lines, bool finish) {
    DictionarySpeller speller(file);
    PersonalList list(memory, "KALDER.ADD");
    std::string error;
    // Loading must succeed without a KALDER.ADD too, as most sessions here start with none.
    EXPECT_TRUE(list.load(&error)) << error;
    IspellPipe pipe(speller, list);
    std::string out;
    for (const std::string& line : lines) pipe.answer(line, out, notes);
    // Without this call, words added after the last # are left unsaved.
    if (finish) pipe.finish(notes);
    return out;
  }

  testing::MemoryPlatform memory;
  DictionaryFile file;
  std::string notes;
};

// A near-words answer gives the word, the number of suggestions and the offset; # gives the word
// and offset. An empty line closes the answers to each line of text. Offsets count characters: in
// the apostrophes case dont is at 22, though the three-byte apostrophe before it puts it at byte
// 24. The NUL case passes its length, 13, because a string made from the bare literal would end at
// the NUL.
TEST(IspellPipe, AnswersEachLineOfText) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string out;
  } cases[] = {
      {"found", {"the cat sat"}, "*\n*\n*\n\n"},
      {"near words, with the offset of each",
       {"the helo  wrld"},
       "*\n& helo 2 4: hello, help\n& wrld 1 10: world\n\n"},
      {"none near", {"xyzzyq"}, "# xyzzyq 0\n\n"},
      {"capitals: found, and near words in them",
       {"The CAT Helo HELO"},
       "*\n*\n& Helo 2 8: Hello, Help\n& HELO 2 13: HELLO, HELP\n\n"},
      {"terse mode on and off",
       {"!", "the helo", "%", "the"},
       "& helo 2 4: hello, help\n\n*\n\n"},
      {"^ makes the rest text, counted from the line's start",
       {"^*the helo", "^!", "^"},
       "*\n& helo 2 6: hello, help\n\n\n\n"},
      {"apostrophes: inner ones belong to the word, quotes do not",
       {"'don't' don\xE2\x80\x99t o'clock dont"},
       "*\n*\n*\n& dont 2 22: don't, on\n\n"},
      {"UTF-8: offsets in characters",
       {"na\xC3\xAFve helo"},
       "& na\xC3\xAFve 1 0: naive\n& helo 2 6: hello, help\n\n"},
      {"an empty line", {""}, "\n"},
      {"NUL and control bytes part words",
       {std::string("cat\0sat\x01helo\x7F", 13)},
       "*\n*\n& helo 2 8: hello, help\n\n"},
      {"formatter commands answer nothing", {"+", "-", "~tex", "cat"},
       "*\n\n"},
      {"accepted for the session with @, capitals as the word has them",
       {"@Kalder", "@zorb", "Kalder KALDER kalder zorb Zorb"},
       "*\n*\n# kalder 14\n*\n*\n\n"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps files and notes of one case out of the next.
    PipeFixture fixture;
    EXPECT_EQ(fixture.session(c.lines, false), c.out) << c.name;
    EXPECT_EQ(fixture.notes, "") << c.name;
    EXPECT_EQ(fixture.memory.files().count("KALDER.ADD"), 0u) << c.name;
  }
}

TEST(IspellPipe, AddedWordsBecomeRequestsAtSaveAndAtTheEnd) {
  PipeFixture fixture;
  // The missing newline is deliberate: the first request added must still start a line of its own.
  fixture.memory.files()["KALDER.ADD"] = "A dog";
  const std::string out = fixture.session(
      {"*Kalder", "&DORVANT", "*dog", "Kalder dorvant Dorvant dog", "#",
       "*emu", "*Kalder"},
      true);
  EXPECT_EQ(out, "*\n*\n*\n*\n\n");
  // Kalder and dorvant come from before the #, emu from after it. The & word is saved in lower
  // case, and neither dog nor the second Kalder gives another line.
  EXPECT_EQ(fixture.memory.files()["KALDER.ADD"],
            "A dog\nA Kalder\nA dorvant\nA emu\n");
  EXPECT_EQ(fixture.notes, "");

  // A later session finds them requested: accepted, and not added again.
  const std::string again =
      fixture.session({"!", "kalder emu zebu", "*emu", "#"}, true);
  // zebu is at 11, after kalder, emu and two spaces. Lower-case kalder passes on the request for
  // Kalder, whereas after @Kalder it was refused.
  EXPECT_EQ(again, "# zebu 11\n\n");
  EXPECT_EQ(fixture.memory.files()["KALDER.ADD"],
            "A dog\nA Kalder\nA dorvant\nA emu\n");
}

TEST(IspellPipe, AWordNoRequestCanNameIsAcceptedButNotAdded) {
  PipeFixture fixture;
  const std::string out = fixture.session(
      {"*abcdefghijklmnopqrstuvwxyzabcdef", "*caf\xC3\xA9", "!",
       "abcdefghijklmnopqrstuvwxyzabcdef caf\xC3\xA9"},
      true);
  // Terse mode drops the stars, so a lone empty line shows that both words were accepted.
  EXPECT_EQ(out, "\n");
  EXPECT_EQ(fixture.memory.files().count("KALDER.ADD"), 0u);
  EXPECT_NE(fixture.notes.find("abcdefghijklmnopqrstuvwxyzabcdef is not added"),
            std::string::npos)
      << fixture.notes;
  EXPECT_NE(fixture.notes.find("caf\xC3\xA9 is not added"), std::string::npos)
      << fixture.notes;
}

TEST(IspellPipe, BannerNamesTheVersion) {
  EXPECT_EQ(ispell_banner("1.2.3"),
            "@(#) International Ispell Version 3.1.20 (but really kalder "
            "1.2.3)\n");
}

}  // namespace
}  // namespace dorvant::kalder
