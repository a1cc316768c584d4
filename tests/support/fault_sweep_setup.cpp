#include "support/fault_sweep_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "dictionary/block_index.h"
#include "dictionary/coding.h"
#include "dictionary_builder.h"
#include "platform/forwarding_file_system.h"
#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/fault_sweep_oracle.h"
#include "support/run_texts.h"
#include "support/script_console.h"
#include "word_list.h"

namespace dorvant::testing {
namespace {

constexpr size_t kDictionaryEvery = 6;
constexpr int kBlocksTouched = 9;
constexpr size_t kMaxListWord = 30;

// The block of the built dictionary that a word's key selects.
int block_of(const std::vector<uint16_t>& keys, const std::string& word) {
  const uint16_t key = word_key(word.c_str());
  int block = -1;
  for (size_t b = 0; b < keys.size() && keys[b] <= key; ++b) {
    block = static_cast<int>(b);
  }
  return block;
}

// The list as it is written, and the model of what it asks for: the
// words the dictionary must hold after a run that applies it. The earliest
// line of a word decides; a request that changes nothing leaves the model
// as it is.
struct ListDraft {
  std::string& text;
  std::set<std::string> model;
  std::set<std::string> named;

  // A line that asks letter ('A' or 'D') for word.
  void request(const std::string& line, char letter, const std::string& word) {
    text += line;
    if (!named.insert(word).second) return;
    if (letter == 'A') {
      model.insert(word);
    } else {
      model.erase(word);
    }
  }
  // A line that the run skips.
  void skipped(const std::string& line) { text += line; }
};

uint16_t first_key(const std::vector<std::string>& block) {
  return word_key(block.front().c_str());
}

// Lines for one block: an insertion before its first entry or the
// deletion of it (or both), a deletion and an insertion inside, a word
// appended after its last entry, and two requests that change nothing.
void block_requests(const std::vector<std::string>& words,
                    const std::set<std::string>& held,
                    const std::vector<std::string>& held_out, int block,
                    const std::vector<uint16_t>& keys, bool both_ends,
                    ListDraft& list) {
  const std::string& first = words.front();
  const std::string front = first.substr(0, 3);
  if (first.size() > 3 && held.count(front) == 0 &&
      block_of(keys, front) == block) {
    list.request("A " + front + "\n", 'A', front);
  }
  if (both_ends || words.size() < 4) {
    list.request("D " + first + "\n", 'D', first);
  }
  if (words.size() >= 4) {
    const std::string& middle = words[words.size() / 2];
    list.request("d " + middle + "\n", 'D', middle);
    list.request("A " + words[1] + "\n", 'A', words[1]);  // already there
  }
  for (const std::string& word : held_out) {
    if (block_of(keys, word) == block && word > first &&
        word < words.back() && word.size() <= kMaxListWord) {
      list.request("  a  " + word + "\n", 'A', word);
      break;
    }
  }
  const std::string& last = words.back();
  if (last.size() + 3 <= kMaxListWord) {
    list.request("A " + last + "zz\n", 'A', last + "zz");
    list.request("D " + last + "zzz\n", 'D', last + "zzz");  // not there
  }
}

// The word list in stored form, sorted, without repeats; empty if missing.
std::vector<std::string> all_words() {
  // Lines of the list that are no words are skipped without a note.
  PosixPlatform files(DriveMap{});
  std::vector<std::string> all;
  const bool read =
      kalder::read_word_list(files, wamerican_word_list(), all, nullptr);
  if (!read || all.size() < 10000) return {};
  kalder::sort_unique(all);
  return all;
}

bool build(const std::vector<std::string>& words, SweepInput& input) {
  std::vector<uint8_t> image;
  if (!kalder::build_image(words, kalder::kDefaultBlockBytes, image,
                           &input.problem)) {
    return false;
  }
  input.dictionary.assign(image.begin(), image.end());
  input.words = static_cast<int>(words.size());
  return true;
}

uint16_t header_word(const std::string& image, size_t at) {
  return get_fixed16(reinterpret_cast<const uint8_t*>(image.data() + at));
}

// Where the last block of a dictionary below 64 KiB begins: its stored
// offset.
int32_t last_block_start(const std::string& image) {
  const size_t n = header_word(image, 0);
  return header_word(image, 6 + 2 * n + 2 * (n - 1));
}

// A dictionary grown towards a size: built of every eighth word, then of
// the held-out words in order as well, about one for every bytes_a_word
// bytes that measure(dictionary) still lacks of aim, until the measure
// reaches at_least. It must stay below 64 KiB, or problem is the input's.
struct GrownWords {
  std::vector<std::string> words;     // what the dictionary is built of
  std::vector<std::string> held_out;  // every word but the eighth ones
  size_t next = 0;                    // the first held-out word not taken
};

bool grow_dictionary(const std::vector<std::string>& all,
                     int32_t (*measure)(const std::string&), int32_t at_least,
                     int32_t aim, int32_t bytes_a_word, const char* problem,
                     SweepInput& input, GrownWords& grown) {
  constexpr int32_t kSegment = 65536;
  for (size_t i = 0; i < all.size(); ++i) {
    (i % 8 == 0 ? grown.words : grown.held_out).push_back(all[i]);
  }
  for (;;) {
    if (!build(grown.words, input)) return false;
    const int32_t measured = measure(input.dictionary);
    if (measured >= kSegment) {
      input.problem = problem;
      return false;
    }
    if (measured >= at_least) break;
    const int32_t missing = (aim - measured) / bytes_a_word + 1;
    std::vector<std::string> more(grown.words);
    for (int32_t k = 0; k < missing && grown.next < grown.held_out.size();
         ++k) {
      more.push_back(grown.held_out[grown.next++]);
    }
    kalder::sort_unique(more);
    grown.words.swap(more);
  }
  input.blocks = static_cast<int>(dictionary_blocks(input.dictionary).size());
  return true;
}

int32_t file_size(const std::string& image) {
  return static_cast<int32_t>(image.size());
}

SweepInput make_spread_input(const std::vector<std::string>& all) {
  SweepInput input;
  std::vector<std::string> words;
  std::vector<std::string> held_out;
  for (size_t i = 0; i < all.size(); ++i) {
    (i % kDictionaryEvery == 0 ? words : held_out).push_back(all[i]);
  }
  if (!build(words, input)) return input;

  const std::vector<std::vector<std::string>> blocks =
      dictionary_blocks(input.dictionary);
  input.blocks = static_cast<int>(blocks.size());
  std::vector<uint16_t> keys;
  for (const std::vector<std::string>& block : blocks) {
    keys.push_back(first_key(block));
  }
  const std::set<std::string> held(words.begin(), words.end());

  ListDraft list{input.list, held, {}};
  list.skipped("X " + words[3] + "\n");  // no function letter
  list.skipped("A\n");                   // no word
  for (int t = 0; t < kBlocksTouched; ++t) {
    // Spread over the file, the first and the last block among them.
    const int b = t * (input.blocks - 1) / (kBlocksTouched - 1);
    block_requests(blocks[b], held, held_out, b, keys, t % 2 == 0, list);
  }
  // A line from a DOS editor, then a repeat: dropped.
  list.request("A " + held_out[7] + "\r\n", 'A', held_out[7]);
  list.request("a " + held_out[7] + "\n", 'A', held_out[7]);
  input.expected_words.assign(list.model.begin(), list.model.end());
  return input;
}

SweepInput make_growing_input(const std::vector<std::string>& all) {
  SweepInput input;
  constexpr int32_t kSegment = 65536;
  constexpr int32_t kMargin = 40;  // the list adds more than this
  // Words of the first letters are taken in until the last block begins
  // within the margin; roughly one word for every five bytes missing.
  GrownWords grown;
  if (!grow_dictionary(all, last_block_start, kSegment - kMargin,
                       kSegment - kMargin, 5,
                       "no dictionary with its last block short of 64 KiB",
                       input, grown)) {
    return input;
  }
  const std::vector<std::string>& words = grown.words;
  const std::vector<std::string>& held_out = grown.held_out;
  const size_t next = grown.next;
  // Additions of long words early in the file, twenty of them.
  const std::set<std::string> held(words.begin(), words.end());
  ListDraft list{input.list, held, {}};
  int added = 0;
  for (size_t i = next; i < held_out.size() && added < 20; i += 97) {
    const std::string& word = held_out[i];
    if (held.count(word) != 0 || word.size() < 8 || word.size() > kMaxListWord) {
      continue;
    }
    list.request("A " + word + "\n", 'A', word);
    ++added;
  }
  const std::string& deleted = words[words.size() / 3];
  list.request("D " + deleted + "\n", 'D', deleted);
  input.expected_words.assign(list.model.begin(), list.model.end());
  return input;
}

SweepInput make_spanning_input(const std::vector<std::string>& all) {
  SweepInput input;
  constexpr int32_t kSegment = 65536;
  constexpr int32_t kShortBy = 1500;  // at most; the additions add more
  // Topped up until the file ends less than kShortBy short of 64 KiB, with
  // fewer words than the bytes still missing, so as not to overshoot.
  GrownWords grown;
  if (!grow_dictionary(all, file_size, kSegment - kShortBy,
                       kSegment - kShortBy / 2, 8,
                       "no dictionary that ends just short of 64 KiB", input,
                       grown)) {
    return input;
  }
  const std::vector<std::string>& words = grown.words;
  // Words after the last one, each with letters of its own behind the
  // shared start, so that the entries cannot share much: together they
  // carry the last block well past 64 KiB.
  const std::set<std::string> held(words.begin(), words.end());
  ListDraft list{input.list, held, {}};
  const std::string stem = words.back() + "z";
  const size_t letters =
      stem.size() + 20 <= kMaxListWord ? 20 : kMaxListWord - stem.size();
  uint32_t seed = 12345;
  for (int w = 0; w < 250; ++w) {
    std::string word = stem;
    for (size_t i = 0; i < letters; ++i) {
      seed = seed * 1103515245u + 12345u;
      word += static_cast<char>('a' + (seed >> 16) % 26);
    }
    list.request("A " + word + "\n", 'A', word);
  }
  input.expected_words.assign(list.model.begin(), list.model.end());
  return input;
}

}  // namespace

const SweepInput& sweep_input(SweepKind kind) {
  static const std::vector<std::string> all = all_words();
  static const SweepInput missing{
      "", "", 0, 0,
      wamerican_word_list() + " is missing or short", {}};
  if (all.empty()) return missing;
  if (kind == SweepKind::kSpread) {
    static const SweepInput spread = make_spread_input(all);
    return spread;
  }
  if (kind == SweepKind::kHeaderGrows) {
    static const SweepInput growing = make_growing_input(all);
    return growing;
  }
  static const SweepInput spanning = make_spanning_input(all);
  return spanning;
}

namespace {

// The three files as read by contents ("" for a missing file) and exists.
template <typename Contents, typename Exists>
void collect(const Contents& contents, const Exists& exists,
             SweepOutcome& outcome) {
  outcome.dictionary = contents("KALDER.DIC");
  outcome.dictionary_exists = exists("KALDER.DIC");
  outcome.backup = contents("VESKOR.BAK");
  outcome.backup_made = exists("VESKOR.BAK");
  outcome.list_kept = exists("KALDER.ADD");
  outcome.list = contents("KALDER.ADD");
}

}  // namespace

void collect_files(const TempDir& dir, SweepOutcome& outcome) {
  collect([&dir](const char* name) { return dir.read(name); },
          [&dir](const char* name) { return dir.exists(name); }, outcome);
}

void collect_files(const MemoryPlatform& memory, SweepOutcome& outcome) {
  collect([&memory](const char* name) { return memory.contents(name); },
          [&memory](const char* name) { return memory.exists(name); },
          outcome);
}

namespace {

// A run that ended with code 0 judged by the check and by the model.
void judge(const SweepInput& input, SweepOutcome& outcome) {
  if (outcome.code == 0) {
    outcome.problems =
        new_dictionary_problems(outcome.dictionary, input.expected_words);
  }
}

// One run through a FaultPlatform over inner, the files already there.
SweepOutcome run_through(Platform& inner, int fail_at, Fault fault,
                         const char* answers,
                         const std::function<void(int, Op)>& before_operation,
                         const RunOptions& options = RunOptions{}) {
  FaultPlatform platform(inner);
  platform.fail_at(fail_at, fault);
  if (before_operation) platform.on_operation(before_operation);
  ScriptConsole console(answers);
  SweepOutcome outcome;
  outcome.code = run_update(platform, console, options);
  outcome.output = console.output();
  outcome.log = platform.log();
  return outcome;
}

}  // namespace

SweepOutcome run_sweep_case(const TempDir& dir, const SweepInput& input,
                            int fail_at, Fault fault, const char* answers) {
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  PosixPlatform posix(DriveMap{}, dir.path());
  SweepOutcome outcome = run_through(posix, fail_at, fault, answers, nullptr);
  collect_files(dir, outcome);
  judge(input, outcome);
  return outcome;
}

SweepOutcome run_sweep_case_in_memory(
    MemoryPlatform& memory, const SweepInput& input, int fail_at, Fault fault,
    const std::function<void(int, Op)>& before_operation) {
  memory.files()["KALDER.DIC"] = input.dictionary;
  memory.files()["KALDER.ADD"] = input.list;
  SweepOutcome outcome =
      run_through(memory, fail_at, fault, kSweepAnswers, before_operation);
  collect_files(memory, outcome);
  judge(input, outcome);
  return outcome;
}

namespace {

// One run on the files already in dir through FaultFileCalls that
// arrange has set to fail, beneath a FaultPlatform that fails nothing and
// names the operations.
SweepOutcome run_on_calls(const TempDir& dir,
                          const std::function<void(FaultFileCalls&)>& arrange,
                          const char* answers, const RunOptions& options) {
  FaultFileCalls calls;
  arrange(calls);
  PosixPlatform posix(DriveMap{}, dir.path(), calls);
  FaultPlatform platform(posix);
  calls.count_operations_by([&platform] { return platform.operation_count(); });
  ScriptConsole console(answers);
  SweepOutcome outcome;
  outcome.code = run_update(platform, console, options);
  outcome.output = console.output();
  outcome.log = platform.log();
  outcome.calls = calls.log();
  collect_files(dir, outcome);
  return outcome;
}

// One run on the files already in dir, every operation from first_failing
// on failing.
SweepOutcome run_failing_from(const TempDir& dir, int first_failing,
                              const char* answers, const RunOptions& options) {
  PosixPlatform posix(DriveMap{}, dir.path());
  FaultPlatform platform(posix);
  platform.fail_from(first_failing);
  ScriptConsole console(answers);
  SweepOutcome outcome;
  outcome.code = run_update(platform, console, options);
  outcome.output = console.output();
  collect_files(dir, outcome);
  return outcome;
}

RunOptions restore_options() {
  RunOptions options;
  options.restore = true;
  return options;
}

// The update's files put into dir, then one run on them as above, judged.
SweepOutcome run_update_on_calls(
    const TempDir& dir, const SweepInput& input,
    const std::function<void(FaultFileCalls&)>& arrange) {
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  SweepOutcome outcome = run_on_calls(dir, arrange, kSweepAnswers, RunOptions{});
  judge(input, outcome);
  return outcome;
}

}  // namespace

SweepOutcome run_sweep_case_failing_call(const TempDir& dir,
                                         const SweepInput& input,
                                         int fail_at, CallFault fault) {
  return run_update_on_calls(dir, input, [&](FaultFileCalls& calls) {
    calls.fail_at(fail_at, fault);
  });
}

SweepOutcome run_sweep_case_calls_failing_from(const TempDir& dir,
                                               const SweepInput& input,
                                               int first_failing) {
  return run_update_on_calls(dir, input, [&](FaultFileCalls& calls) {
    calls.fail_from(first_failing);
  });
}

SweepOutcome run_sweep_case_failing_from(const TempDir& dir,
                                         const SweepInput& input,
                                         int first_failing) {
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  SweepOutcome outcome =
      run_failing_from(dir, first_failing, kSweepAnswers, RunOptions{});
  judge(input, outcome);
  return outcome;
}

RestoreInput restore_input(const SweepInput& input, RestoreStart start) {
  RestoreInput restore;
  restore.start = start;
  restore.backup = input.dictionary;
  if (start == RestoreStart::kDamaged) {
    restore.dictionary = input.dictionary.substr(0, input.dictionary.size() / 2);
  }
  return restore;
}

void put_restore_files(const TempDir& dir, const RestoreInput& input) {
  if (input.start != RestoreStart::kMissing) {
    dir.write("KALDER.DIC", input.dictionary);
  }
  dir.write("VESKOR.BAK", input.backup);
}

void put_restore_files(MemoryPlatform& memory, const RestoreInput& input) {
  if (input.start != RestoreStart::kMissing) {
    memory.files()["KALDER.DIC"] = input.dictionary;
  }
  memory.files()["VESKOR.BAK"] = input.backup;
}

SweepOutcome run_restore_case(const TempDir& dir, const RestoreInput& input,
                              int fail_at, Fault fault) {
  put_restore_files(dir, input);
  PosixPlatform posix(DriveMap{}, dir.path());
  SweepOutcome outcome = run_through(posix, fail_at, fault, kRestoreAnswers,
                                     nullptr, restore_options());
  collect_files(dir, outcome);
  return outcome;
}

SweepOutcome run_restore_case_in_memory(
    MemoryPlatform& memory, const RestoreInput& input, int fail_at,
    Fault fault, const std::function<void(int, Op)>& before_operation) {
  put_restore_files(memory, input);
  SweepOutcome outcome = run_through(memory, fail_at, fault, kRestoreAnswers,
                                     before_operation, restore_options());
  collect_files(memory, outcome);
  return outcome;
}

SweepOutcome run_restore_again_in_memory(MemoryPlatform& memory) {
  SweepOutcome outcome = run_through(memory, 0, Fault::kNone, kRestoreAnswers,
                                     nullptr, restore_options());
  collect_files(memory, outcome);
  return outcome;
}

SweepOutcome run_restore_case_failing_call(const TempDir& dir,
                                           const RestoreInput& input,
                                           int fail_at, CallFault fault) {
  put_restore_files(dir, input);
  return run_on_calls(
      dir, [&](FaultFileCalls& calls) { calls.fail_at(fail_at, fault); },
      kRestoreAnswers, restore_options());
}

SweepOutcome run_restore_case_calls_failing_from(const TempDir& dir,
                                                 const RestoreInput& input,
                                                 int first_failing) {
  put_restore_files(dir, input);
  return run_on_calls(
      dir, [&](FaultFileCalls& calls) { calls.fail_from(first_failing); },
      kRestoreAnswers, restore_options());
}

SweepOutcome run_restore_case_failing_from(const TempDir& dir,
                                           const RestoreInput& input,
                                           int first_failing) {
  put_restore_files(dir, input);
  return run_failing_from(dir, first_failing, kRestoreAnswers,
                          restore_options());
}

bool restore_left_old(const RestoreInput& input, const SweepOutcome& after) {
  if (input.start == RestoreStart::kMissing) return !after.dictionary_exists;
  return after.dictionary_exists && after.dictionary == input.dictionary;
}

std::string restore_files_problem(const RestoreInput& input,
                                  const SweepOutcome& after,
                                  bool may_be_neither) {
  if (!after.backup_made || after.backup != input.backup) {
    return "VESKOR.BAK changed";
  }
  const bool restored =
      after.dictionary_exists && after.dictionary == input.backup;
  if (!restored && !restore_left_old(input, after) && !may_be_neither) {
    return "KALDER.DIC is neither the old one nor the backup";
  }
  return "";
}

std::string restore_problem(const RestoreInput& input,
                            const SweepOutcome& after, bool told) {
  const bool reported = contains(after.output, "\n\nKALDER.DIC restored from ");
  if (reported != (after.code == 0)) {
    return "success reported with code " + std::to_string(after.code);
  }
  if (after.code != 0 && !contains(after.output, "\n\n*** ")) {
    return "code " + std::to_string(after.code) + " without a *** message";
  }
  if (reported && !(after.dictionary_exists && after.dictionary == input.backup)) {
    return "success reported and KALDER.DIC is not the backup";
  }
  const std::string files = restore_files_problem(input, after, told);
  return files.empty() || told ? files : files + ", untold";
}

int find_op(const std::vector<OpRecord>& log, Op op, const std::string& name,
            int from) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(log.size()); ++i) {
    if (log[i].op == op && log[i].name == name) return i;
  }
  return -1;
}

int find_close(const std::vector<OpRecord>& log, int at) {
  if (at < 0) return -1;
  for (int i = at + 1; i < static_cast<int>(log.size()); ++i) {
    if (log[i].op == Op::kClose && log[i].handle == log[at].handle) return i;
  }
  return -1;
}

int find_last_op(const std::vector<OpRecord>& log, Op op,
                 const std::string& name, int end) {
  for (int i = end - 1; i >= 0; --i) {
    if (log[i].op == op && log[i].name == name) return i;
  }
  return -1;
}

}  // namespace dorvant::testing
