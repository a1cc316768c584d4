#include "merge/merge_ahead.h"

#include <sched.h>

namespace dorvant {

void HeldReports::pass_on(RecordReporter& reporter) {
  // A few dozen at a time, so that the reporter may tell them together.
  constexpr size_t kAtOnce = 32;
  HeldReport told[kAtOnce];
  size_t next_other = 0;
  size_t count = 0;
  for (size_t held = 0; held < dispositions_.size(); ++held) {
    const char* word;
    if (next_other < other_words_.size() &&
        other_words_[next_other].first == held) {
      word = other_words_[next_other++].second;
    } else {
      word = records_.word(static_cast<int16_t>(held));
    }
    told[count++] = {dispositions_[held], word};
    if (count == kAtOnce) {
      reporter.report_held(told, count);
      count = 0;
    }
  }
  if (count > 0) reporter.report_held(told, count);
  clear();
}

void MergeAhead::merge() { outcome_ = merge_into_image(*held_); }

void* MergeAhead::merge_on_thread(void* ahead) {
  // A new thread is often started on its creator's processor and run
  // first, and the run's thread would then wait for the whole merge before
  // it could begin the backup's flush, which the merge is there to be
  // hidden behind. Giving the processor back at once lets the run's thread
  // go on into the flush, where it sleeps and leaves the processor to the
  // merge; on a processor of its own, the thread loses nothing by it.
  sched_yield();
  static_cast<MergeAhead*>(ahead)->merge();
  return nullptr;
}

bool MergeAhead::start_thread(size_t stack_bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  thread_running_ =
      pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
      pthread_create(&thread_, &attributes, &MergeAhead::merge_on_thread,
                     this) == 0;
  pthread_attr_destroy(&attributes);
  return thread_running_;
}

void MergeAhead::start(const MergeContext& merge, int64_t worth_a_thread,
                       size_t stack_bytes) {
  wait();
  reports_.hold_for(merge.records);
  held_.emplace(MergeContext{merge.source,        merge.source_size,
                             merge.target,        merge.block_buffer,
                             merge.output_buffer, merge.index,
                             merge.words,         merge.records,
                             merge.state,         reports_});
  started_ = true;
  if (merge_work(*held_) >= worth_a_thread && start_thread(stack_bytes)) {
    return;
  }
  this->merge();
}

void MergeAhead::wait() {
  if (!thread_running_) return;
  pthread_join(thread_, nullptr);
  thread_running_ = false;
}

RebuildOutcome MergeAhead::finish(RecordReporter& reporter) {
  wait();
  started_ = false;
  reports_.pass_on(reporter);
  return outcome_;
}

}  // namespace dorvant
