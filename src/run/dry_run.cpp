/*
 * Rehearses an update: reads the dictionary, runs the merge pass over it and prints what would
 * become of the requests, then sums up. CountingReporter stands between the merge and the console:
 * it hands a record on to be printed and counts it by its disposition. The steps build on one
 * another, so the first that fails skips those after it and the summary.
 */
#include "run/dry_run.h"

#include <type_traits>

#include "dictionary/header_io.h"
#include "merge/merge_pass.h"
#include "run/record_messages.h"
#include "run/working_files.h"

namespace dorvant {
namespace {

// The disposition's value is the index into the 256 counts, so a wider type could reach past them.
static_assert(sizeof(std::underlying_type_t<Disposition>) == 1);

// The real run's line for each record, and a count of each disposition.
class CountingReporter : public RecordReporter {
 public:
  explicit CountingReporter(Console& console) : lines_(console) {}

  void report(Disposition disposition, std::string_view word) override {
    lines_.report(disposition, word);
    ++counts_[static_cast<int>(disposition)];
  }
  int count(Disposition disposition) const {
    return counts_[static_cast<int>(disposition)];
  }

 private:
  ConsoleRecordReporter lines_;
  int counts_[256] = {};  // by the disposition's value, one byte
};

void say_summary(Console& console, const CountingReporter& counts) {
  say_number(console, "\n\nDry run: %d added", counts.count(Disposition::kAdded));
  say_number(console, ", %d deleted", counts.count(Disposition::kDeleted));
  say_number(console, ", %d already present",
             counts.count(Disposition::kAlreadyPresent));
  say_number(console, ", %d not in the dictionary,",
             counts.count(Disposition::kNotInDictionary));
  // Four dispositions share this number: 2 additions refused by a full block and 1 deletion
  // refused by a full dictionary show as 3.
  say_number(console, "\n    %d refused for a full block or dictionary",
             counts.count(Disposition::kBlockFullNotAdded) +
                 counts.count(Disposition::kBlockFullNotDeleted) +
                 counts.count(Disposition::kDictionaryFullNotAdded) +
                 counts.count(Disposition::kDictionaryFullNotDeleted));
  say_number(console, ", %d before the first block.",
             counts.count(Disposition::kBeforeFirstBlock));
  say(console, "\n    Nothing has been changed.");
}

}  // namespace

StepOutcome dry_run(Run& run) {
  say(run.console, "\n\nDry run: what the update would do.");
  // Must outlive the merge context, which reports through it; its counts are read once the pass is
  // over.
  CountingReporter reporter(run.console);
  place_source(run);
  RebuildOutcome outcome = read_source(run.files.dictionary_file, run.source);
  MergeContext merge = merge_context(run, reporter);
  if (outcome.ok()) outcome = start_merge(merge);
  if (outcome.ok()) outcome = merge_pass(merge);
  if (!outcome.ok()) return rebuild_failed(Ending::kDryRunFault, outcome);
  say_summary(run.console, reporter);
  // The list has been read: it is done with.
  run.files.list.close();
  return ended(Ending::kDone);
}

}  // namespace dorvant
