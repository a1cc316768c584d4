// The merge made on a thread of its own while the run's own thread waits
// for the backup's flushes: the rebuild's source is whole in memory by
// then, and the merge makes no file operation, so the two share nothing
// but the memory that the merge alone touches until it is joined.
//
// The records' dispositions are held until the join and then told, in
// record order, to the run's reporter, so that a reader of the transcript
// sees them where the run has always put them.
#ifndef DORVANT_MERGE_MERGE_AHEAD_H_
#define DORVANT_MERGE_MERGE_AHEAD_H_

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "merge/merge_pass.h"
#include "merge/merge_records.h"
#include "merge/rebuild_outcome.h"
#include "merge/record_report.h"

namespace dorvant {

// The reports of one pass over records, held. The pass reports record k
// as its k-th report (record_report.h), so a report is held as its
// disposition alone, a byte, and its word is the record's own; a report
// whose word is not its record's keeps its word as well.
class HeldReports : public RecordReporter {
 public:
  void report(Disposition disposition, const char* word) override {
    const size_t held = dispositions_.size();
    dispositions_.push_back(disposition);
    if (held >= static_cast<size_t>(records_.count) ||
        word != records_.word(static_cast<int16_t>(held))) {
      other_words_.emplace_back(held, word);
    }
  }
  // Forgets what was held and makes room for the reports of a pass over
  // records.
  void hold_for(const MergeRecords& records) {
    clear();
    records_ = records;
    dispositions_.reserve(static_cast<size_t>(records.count));
  }
  // Tells every held report to reporter, in the order they came, and
  // forgets them.
  void pass_on(RecordReporter& reporter);
  void clear() {
    dispositions_.clear();
    other_words_.clear();
  }

 private:
  MergeRecords records_{nullptr, 0, nullptr, nullptr, 0};
  std::vector<Disposition> dispositions_;
  // The reports, by number, whose words are not their records'.
  std::vector<std::pair<size_t, const char*>> other_words_;
};

// A thread of its own costs a run its start, its stack's memory, the join,
// and a backup's flush that is slower while it is busy; a merge on the
// run's own thread is paid in full, less what the disk's writing of the
// backup's copy hides of it. The start costs the run's own thread 0.15 to
// 0.25 ms here (timed around the thread's creation), about what half a
// million instructions of the merge take (a million take about 0.3 ms).
// Timed in pairs, merges of 0.52 and 0.53 million instructions (500 records
// in one block of the 20k and 100k dictionaries) ended the run no sooner
// and no later on a thread than on the run's own (0.97 and 1.02, 41 rounds
// at a load of 4; one build against itself differs by 3 %), larger ones
// sooner on a thread (500 spread: 1.03 on the 20k, 1.10 on the 100k), and
// every merge of one record costs 6,000 to 25,000. So the line stands at
// half a million (merge_work's estimate, within a third of the count):
// a smaller merge is made before the flush instead.
constexpr int64_t kWorkWorthAThread = 500'000;

// The merge thread's stack. The merge's deepest calls need a few KiB; the
// rest is room, reserved and never touched.
constexpr size_t kMergeThreadStack = 256 * 1024;

class MergeAhead {
 public:
  MergeAhead() = default;
  MergeAhead(const MergeAhead&) = delete;
  MergeAhead& operator=(const MergeAhead&) = delete;
  // Whatever ends the run, the thread is done before its memory goes.
  ~MergeAhead() { wait(); }

  // Starts merge_into_image on merge, its reports held. A merge of less
  // work (merge_work) than worth_a_thread, or one for which no thread with
  // a stack of stack_bytes can be had, is made at once on the caller's
  // thread.
  //
  // The thread is a bare POSIX one, given everything it works on here:
  // neither its start nor the merge allocates, so the C library makes no
  // memory arena of the thread's own, and the starting thread pays only
  // for the thread's stack and its creation.
  void start(const MergeContext& merge,
             int64_t worth_a_thread = kWorkWorthAThread,
             size_t stack_bytes = kMergeThreadStack);
  bool started() const { return started_; }
  // Waits for the merge; nothing more when none was started.
  void wait();
  // Waits for the merge, tells its reports to reporter and gives its
  // outcome.
  RebuildOutcome finish(RecordReporter& reporter);

 private:
  static void* merge_on_thread(void* ahead);
  void merge();
  // Whether a thread was had for stack_bytes and runs the merge.
  bool start_thread(size_t stack_bytes);

  pthread_t thread_{};
  bool thread_running_ = false;
  // The merge as the thread makes it, its reports told to reports_.
  std::optional<MergeContext> held_;
  HeldReports reports_;
  RebuildOutcome outcome_;
  bool started_ = false;
};

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_AHEAD_H_
