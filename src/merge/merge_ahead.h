// The merge made on a thread of its own while the run's own thread waits
// for the backup's flushes: the rebuild's source is whole in memory by
// then, and the merge makes no file operation, so the two share nothing
// but the memory that the merge alone touches until it is joined.
//
// The merge's reports go to the reporter of its context, on the merge's
// thread: one that holds them (the run's makes their messages and holds
// those), so that the run tells them once the merge is joined, in record
// order, where a reader of the transcript has always seen them.
#ifndef DORVANT_MERGE_MERGE_AHEAD_H_
#define DORVANT_MERGE_MERGE_AHEAD_H_

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "merge/merge_pass.h"
#include "merge/rebuild_outcome.h"
#include "merge/record_report.h"

namespace dorvant {

// A thread of its own costs a run its start, its stack's memory and the
// join; a merge on the run's own thread is paid in full, less what the
// disk's writing of the backup's copy hides of it (about half of a merge
// of a few tenths of a millisecond). The start alone took the run's thread
// 0.13 to 0.44 ms here (timed around the thread's creation, most when the
// thread is woken on another processor). Timed in pairs on a quiet machine
// (41 rounds, load 0.5), 500 records in one block (merge_work 0.68 to 0.69
// million) ended the run sooner on the run's own thread (0.94, 0.98 and
// 0.98 of the time on a thread, on the 20k, 100k and largest dictionary),
// and 500 spread records (1.0, 1.9 and 5.1 million) later (1.07, 1.02 and
// 1.06). So the line stands between the two: a smaller merge is made
// before the flush instead.
constexpr int64_t kWorkWorthAThread = 850'000;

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

  // Starts merge_into_image on merge. A merge of less work (merge_work)
  // than worth_a_thread, or one for which no thread with a stack of
  // stack_bytes can be had, is made at once on the caller's thread. Either
  // way merge's reporter is told the reports as they come, perhaps on the
  // merge's thread: it must hold them, and write nothing anywhere, until
  // finish.
  //
  // The thread is a bare POSIX one, given everything it works on here:
  // neither its start nor the merge allocates (nor may the reporter), so
  // the C library makes no memory arena of the thread's own, and the
  // starting thread pays only for the thread's stack and its creation.
  void start(const MergeContext& merge,
             int64_t worth_a_thread = kWorkWorthAThread,
             size_t stack_bytes = kMergeThreadStack);
  bool started() const { return started_; }
  // Waits for the merge; nothing more when none was started.
  void wait();
  // Waits for the merge and gives its outcome; its reporter has been told
  // every report by then.
  RebuildOutcome finish();

 private:
  static void* merge_on_thread(void* ahead);
  void merge();
  // Whether a thread was had for stack_bytes and runs the merge.
  bool start_thread(size_t stack_bytes);

  pthread_t thread_{};
  bool thread_running_ = false;
  // The merge as the thread makes it.
  std::optional<MergeContext> held_;
  RebuildOutcome outcome_;
  bool started_ = false;
};

}  // namespace dorvant

#endif  // DORVANT_MERGE_MERGE_AHEAD_H_
