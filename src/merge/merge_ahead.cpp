#include "merge/merge_ahead.h"

namespace dorvant {

void MergeAhead::merge() { outcome_ = merge_into_image(*held_); }

void* MergeAhead::merge_on_thread(void* ahead) {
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
