#include "merge/merge_ahead.h"

#include <sched.h>

namespace dorvant {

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
  held_.emplace(merge);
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

RebuildOutcome MergeAhead::finish() {
  wait();
  started_ = false;
  return outcome_;
}

}  // namespace dorvant
