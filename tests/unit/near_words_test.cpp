// The near words: every word one edit away is offered, words two edits
// away when none is one away, the common mistakes ranked first, and the
// capitals of the word typed kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "near_words.h"

namespace dorvant::kalder {
namespace {

const std::vector<std::string> kWords = {
    "the",      "they",     "then",       "than",       "tea",
    "receive",  "relieve",  "deceive",    "separate",   "desperate",
    "occurrence", "concurrence", "until",  "unroll",     "their",
    "thief",    "weird",    "wired",      "definitely", "defiantly",
    "existence", "distance", "phone",      "bone",       "cat",
    "cot",      "cut",      "coat",       "act",        "at",
    "chat",     "don't",    "dont",       "hello",      "help",
    "hell",     "tomorrow", "accommodate", "necessary",  "zebra",
};

TEST(NearWords, CommonMistakesFindTheMeantWordFirst) {
  const NearWords near(kWords);
  struct Case {
    const char* typed;
    const char* first;
  } cases[] = {
      {"teh", "the"},               // two neighbours swapped
      {"recieve", "receive"},       // ie for ei
      {"seperate", "separate"},     // one vowel for another
      {"occurence", "occurrence"},  // a doubled letter made single
      {"untill", "until"},          // a single letter doubled
      {"wierd", "weird"},
      {"definately", "definitely"},
      {"existance", "existence"},   // -ance for -ence
      {"fone", "phone"},            // sounds alike, two edits
      {"accomodate", "accommodate"},
      {"neccessary", "necessary"},
      {"tommorrow", "tomorrow"},
      {"zebrs", "zebra"},           // a key next to the meant one
      {"xat", "cat"},               // a key next to the meant one
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = near.near(c.typed);
    ASSERT_FALSE(got.empty()) << c.typed;
    EXPECT_EQ(got[0], c.first) << c.typed;
  }
}

// Every word of the list one plain edit (a letter dropped, added, changed,
// or two neighbours swapped) from the typed word is offered where the
// limit leaves room; the typed word itself never is.
TEST(NearWords, EveryWordOneEditAwayIsOffered) {
  const NearWords near(kWords);
  struct Case {
    const char* typed;
    std::vector<std::string> one_edit;
  } cases[] = {
      {"cst", {"cat", "cot", "cut", "act"}},
      {"coat", {"cat", "cot", "chat"}},
      {"ct", {"cat", "cot", "cut", "act", "at"}},
      {"thn", {"the", "then", "than"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = near.near(c.typed, 100);
    for (const std::string& word : c.one_edit) {
      EXPECT_NE(std::find(got.begin(), got.end(), word), got.end())
          << c.typed << " should offer " << word;
    }
    EXPECT_EQ(std::find(got.begin(), got.end(), c.typed), got.end())
        << c.typed << " offers itself";
  }
}

TEST(NearWords, TwoEditsAwayWhenOneFindsNothing) {
  const NearWords near({"separate", "zebra", "occurrence"});
  EXPECT_EQ(near.near("sepparrate"), std::vector<std::string>{"separate"});
  EXPECT_EQ(near.near("ocurence"), std::vector<std::string>{"occurrence"});
  // Three edits from every word: nothing.
  EXPECT_EQ(near.near("qqqqqq"), std::vector<std::string>{});
  EXPECT_EQ(near.near("zzzzzzzz"), std::vector<std::string>{});
}

TEST(NearWords, CapitalsOfTheTypedWordAndLimits) {
  const NearWords near(kWords);
  struct Case {
    const char* typed;
    size_t limit;
    std::vector<std::string> want;
  } cases[] = {
      {"Teh", 1, {"The"}},
      {"TEH", 1, {"THE"}},
      {"Recieve", 1, {"Receive"}},
      // A doubled letter is the likelier mistake than o for p beside it.
      {"hellp", 2, {"help", "hello"}},
      {"HELLP", 2, {"HELP", "HELLO"}},
      {"hellp", 0, {}},
      {"", 10, {}},
      // Longer than any word can be near.
      {"separateseparateseparateseparateseparateseparate", 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(near.near(c.typed, c.limit), c.want) << c.typed;
  }
  EXPECT_LE(near.near("ca").size(), NearWords::kDefaultLimit);
}

TEST(NearWords, TypingCostPrefersTheCommonMistakes) {
  struct Case {
    const char* meant;
    const char* cheaper;  // a common mistake
    const char* dearer;   // a rare one of as many plain edits
  } cases[] = {
      {"cat", "xat", "pat"},            // neighbouring key
      {"separate", "seperate", "sexarate"},  // vowel for vowel
      {"until", "untill", "untilk"},    // a letter doubled
      {"occurrence", "occurence", "occurrene"},  // doubled made single
      {"their", "thier", "thbir"},      // swap
  };
  for (const Case& c : cases) {
    EXPECT_LT(typing_cost(c.meant, c.cheaper), typing_cost(c.meant, c.dearer))
        << c.meant << ": " << c.cheaper << " / " << c.dearer;
  }
  EXPECT_EQ(typing_cost("same", "same"), 0);
  EXPECT_GT(typing_cost("abc", "xyzw"), NearWords::kPlainEdits * 10);
}

TEST(NearWords, SoundKeysJoinSpellingsThatSoundAlike) {
  struct Case {
    const char* a;
    const char* b;
    bool alike;
  } cases[] = {
      {"phone", "fone", true},   {"knight", "nite", true},
      {"cat", "kat", true},      {"city", "sity", true},
      {"write", "rite", true},   {"cat", "dog", false},
      {"phone", "bone", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sound_key(c.a) == sound_key(c.b), c.alike) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace dorvant::kalder
