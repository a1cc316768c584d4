// Runs against a model: a dictionary built from a real word list of about
// 100,000 words, updated by hundreds of random lists, and a sequence of
// runs that empties blocks, fills one to 15000 bytes and grows the file
// across 64 KiB boundaries. After every run the dictionary must pass the
// check, hold exactly the words of the model, and the transcript must
// report each record as the dispatch does; a dry run before it must tell
// each record as the run then reports it, and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictionary_builder.h"
#include "support/temp_dir.h"
#include "unit/merge_fixture.h"
#include "word_list.h"

namespace dorvant::testing {
namespace {

std::vector<std::string> real_words() {
  std::vector<std::string> words;
  PosixPlatform files(DriveMap{});
  const bool read =
      kalder::read_word_list(files, wamerican_word_list(), words, nullptr);
  EXPECT_TRUE(read) << wamerican_word_list();
  kalder::sort_unique(words);
  return words;
}

std::string image_of(const std::vector<std::string>& words) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(kalder::build_image(words, kalder::kDefaultBlockBytes, image,
                                  &error))
      << error;
  return std::string(image.begin(), image.end());
}

struct Request {
  char letter;       // 'A' or 'D'
  std::string word;  // stored form
};

// One run against the model: the list written out (with case variants and
// lower-case letters), the run, and every check. Additions refused as
// "Block full" are taken out of the model; refusals returns how many.
class ModelRun {
 public:
  ModelRun(const TempDir& dir, std::set<std::string>& model, std::mt19937& rng)
      : dir_(dir), model_(model), rng_(rng) {}

  int refusals = 0;

  void run(const std::vector<Request>& requests, bool refusals_allowed) {
    std::string list;
    std::map<std::string, char> first;  // the earliest line of each word
    std::vector<std::string> order;
    for (const Request& r : requests) {
      std::string written = r.word;
      for (char& c : written) {
        if (c != '\'' && rng_() % 7 == 0) c = static_cast<char>(c - 32);
      }
      char letter = rng_() % 5 == 0 ? static_cast<char>(r.letter + 32) : r.letter;
      list += std::string(1, letter) + " " + written + "\n";
      if (first.emplace(r.word, r.letter).second) order.push_back(r.word);
    }
    std::sort(order.begin(), order.end());
    const std::string before = dir_.read("KALDER.DIC");
    dir_.write("KALDER.ADD", list);
    RunOptions dry;
    dry.dry_run = true;
    const std::string backup = dir_.read("VESKOR.BAK");
    UpdateResult plan = run_in_process(dir_, 0, Fault::kNone, dry);
    ASSERT_EQ(plan.code, 0) << plan.output.substr(0, 2000);
    ASSERT_EQ(plan.dictionary, before);
    ASSERT_EQ(dir_.read("VESKOR.BAK"), backup);
    UpdateResult result = run_in_process(dir_);
    ASSERT_EQ(result.code, 0) << result.output.substr(0, 2000);
    ASSERT_EQ(dry_run_messages(plan.output), merge_messages(result.output));

    std::vector<std::string> got;
    const std::string messages = merge_messages(result.output);
    for (size_t at = 0; at < messages.size();) {
      size_t next = messages.find('\n', at + 1);
      if (next == std::string::npos) next = messages.size();
      got.push_back(messages.substr(at + 1, next - at - 1));
      at = next;
    }
    ASSERT_EQ(got.size(), order.size());
    bool changed = false;
    std::vector<std::string> refused;
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string& w = order[i];
      const bool present = model_.count(w) != 0;
      std::string expected;
      if (first[w] == 'A') {
        expected = present ? " *** " + w + " *** Word already in dictionary"
                           : "  Adding " + w;
        if (!present && refusals_allowed &&
            got[i] == " *** " + w + " *** Block full. Word not added.") {
          refused.push_back(w);
          continue;
        }
        if (!present) model_.insert(w), changed = true;
      } else {
        expected = present ? "Deleting " + w
                           : " *** " + w + " *** not in dictionary. Cannot delete.";
        if (present) model_.erase(w), changed = true;
      }
      ASSERT_EQ(got[i], expected);
    }
    view_ = view_dictionary(dir_.file("KALDER.DIC"));
    ASSERT_EQ(view_.problems, std::vector<std::string>{});
    ASSERT_TRUE(std::equal(view_.words.begin(), view_.words.end(),
                           model_.begin(), model_.end()));
    ASSERT_EQ(view_.words.size(), model_.size());
    if (!changed && refused.empty()) {
      ASSERT_EQ(first_difference(result.dictionary, before), "");
    }
    // A refused word's block has no room left for it.
    for (const std::string& w : refused) {
      ASSERT_GT(view_.block_length(view_.block_of_word(w)), 15000 - 80) << w;
    }
    refusals += static_cast<int>(refused.size());
  }

  const DictionaryView& view() const { return view_; }

 private:
  const TempDir& dir_;
  std::set<std::string>& model_;
  std::mt19937& rng_;
  DictionaryView view_;
};

std::string random_letters(std::mt19937& rng, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>('a' + rng() % 26);
  return s;
}

// A word that the list reader accepts and whose stored form is itself.
bool usable(const std::string& w) {
  const size_t apostrophe = w.find('\'');
  return !w.empty() && w.size() <= 30 && w.compare(0, 3, "zzz") != 0 &&
         (apostrophe == std::string::npos || apostrophe >= 3);
}

const std::string& pick(const std::vector<std::string>& words,
                        std::mt19937& rng) {
  return words[rng() % words.size()];
}

// A new word near a present one, or anywhere.
std::string new_word(const std::vector<std::string>& present, std::mt19937& rng) {
  const std::string& base = pick(present, rng);
  switch (rng() % 5) {
    case 0: return random_letters(rng, 2 + static_cast<int>(rng() % 8));
    case 1: return base.substr(0, base.size() - 1) + random_letters(rng, 1);
    case 2: return base + "'s";
    case 3: return "zy" + random_letters(rng, 1 + static_cast<int>(rng() % 6));
    default: return base + random_letters(rng, 1 + static_cast<int>(rng() % 3));
  }
}

TEST(MergeDifferential, RandomListsOnARealDictionary) {
  std::vector<std::string> words = real_words();
  ASSERT_GT(words.size(), 90000u);
  TempDir dir;
  dir.write("KALDER.DIC", image_of(words));
  std::set<std::string> model(words.begin(), words.end());
  std::mt19937 rng(20240601);
  ModelRun runner(dir, model, rng);
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE(run);
    std::vector<std::string> present(model.begin(), model.end());
    const DictionaryView& view = runner.view();
    std::vector<Request> requests;
    const bool quiet = run % 10 == 9;  // a run that changes nothing
    const int count = run % 25 == 0 ? 450 : 1 + static_cast<int>(rng() % 60);
    size_t bytes = 0;
    while (static_cast<int>(requests.size()) < count && bytes < 13000) {
      Request r{'A', ""};
      const unsigned kind = rng() % (quiet ? 2 : 9);
      if (kind == 0) {
        r = {'A', pick(present, rng)};
      } else if (kind == 1) {
        r = {'D', new_word(present, rng)};
      } else if (kind == 2) {
        r = {'D', pick(present, rng)};
      } else if (kind == 3 && !view.first_word.empty()) {
        // The first or last entry of a block.
        const size_t b = rng() % view.first_word.size();
        size_t at = view.first_word[b];
        if (rng() % 2 && at > 0) --at;
        if (at < view.words.size()) r = {rng() % 2 ? 'D' : 'A', view.words[at]};
      } else if (kind == 4 && !requests.empty()) {
        r = requests[rng() % requests.size()];  // a repeat
        if (rng() % 2) r.letter = r.letter == 'A' ? 'D' : 'A';
      } else if (kind == 5) {
        // Many records in one block: neighbours of one word.
        const std::string& base = pick(present, rng);
        for (int i = 0; i < 20; ++i) {
          std::string w = base.substr(0, 3) + random_letters(rng, 1 + static_cast<int>(rng() % 4));
          if (usable(w)) requests.push_back({rng() % 3 ? 'A' : 'D', w});
        }
        r = {'A', base + "x"};
      } else {
        r = {'A', new_word(present, rng)};
      }
      if (quiet && r.letter == 'D' && model.count(r.word)) continue;
      if (quiet && r.letter == 'A' && !model.count(r.word)) continue;
      if (!usable(r.word)) continue;
      requests.push_back(r);
      bytes += r.word.size() * 21 + 3;  // room for the whole list
    }
    if (quiet) {
      requests.erase(std::remove_if(requests.begin(), requests.end(),
                                    [&](const Request& q) {
                                      return (q.letter == 'A') != (model.count(q.word) != 0);
                                    }),
                     requests.end());
      if (requests.empty()) requests.push_back({'A', present[0]});
    }
    if (requests.size() > 500) requests.resize(500);
    runner.run(requests, false);
    if (HasFatalFailure()) return;
  }
}

TEST(MergeDifferential, LongSequenceEmptiesFillsAndGrowsBlocks) {
  // Every seventh word: a dictionary a little under 64 KiB.
  std::vector<std::string> all = real_words();
  std::vector<std::string> words;
  for (size_t i = 0; i < all.size(); i += 7) words.push_back(all[i]);
  TempDir dir;
  dir.write("KALDER.DIC", image_of(words));
  std::set<std::string> model(words.begin(), words.end());
  std::mt19937 rng(7);
  ModelRun runner(dir, model, rng);
  DictionaryView start = view_dictionary(dir.file("KALDER.DIC"));
  ASSERT_LT(start.file_size, 65536);
  const int filled = start.block_count / 2;
  const std::string filled_prefix = start.words[start.first_word[static_cast<size_t>(filled)]].substr(0, 3);
  const int emptied[] = {3, 7, 11, start.block_count - 2};
  int16_t most_wraps = start.wrap_count;
  int emptied_seen = 0;

  for (int run = 0; run < 210; ++run) {
    SCOPED_TRACE(run);
    std::vector<std::string> present(model.begin(), model.end());
    DictionaryView view = view_dictionary(dir.file("KALDER.DIC"));
    std::vector<Request> requests;
    if (run < 40) {
      // Long words into one block, well past its 15000 bytes.
      for (int i = 0; i < 60; ++i) {
        requests.push_back({'A', filled_prefix + random_letters(rng, 20)});
      }
    } else if (run < 80) {
      // Blocks emptied, a few words at a time; then filled and emptied again.
      for (int b : emptied) {
        const size_t begin = view.first_word[static_cast<size_t>(b)];
        const size_t end = b + 1 < view.block_count ? view.first_word[static_cast<size_t>(b) + 1] : view.words.size();
        if (run % 10 == 7 && begin == end) {
          const std::string prefix = start.words[start.first_word[static_cast<size_t>(b)]].substr(0, 3);
          requests.push_back({'A', prefix + random_letters(rng, 3)});
          requests.push_back({'A', prefix});
          ++emptied_seen;
        }
        for (size_t i = begin; i < end && i < begin + 40; ++i) {
          requests.push_back({'D', view.words[i]});
        }
      }
    } else {
      // Growth all over, with some deletions.
      for (int i = 0; i < 120; ++i) {
        std::string w = new_word(present, rng);
        if (usable(w)) requests.push_back({'A', w});
      }
      for (int i = 0; i < 20; ++i) requests.push_back({'D', pick(present, rng)});
    }
    if (requests.empty()) requests.push_back({'A', present[0]});
    runner.run(requests, true);
    if (HasFatalFailure()) return;
    most_wraps = std::max(most_wraps, runner.view().wrap_count);
  }
  EXPECT_GT(runner.refusals, 0);
  EXPECT_GT(emptied_seen, 0);
  EXPECT_GT(most_wraps, start.wrap_count);
  EXPECT_GT(runner.view().file_size, 65536);
}

}  // namespace
}  // namespace dorvant::testing
