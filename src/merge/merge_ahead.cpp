#include "merge/merge_ahead.h"

#include <system_error>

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

void MergeAhead::merge(MergeContext merge) {
  outcome_ = merge_into_image(merge);
}

void MergeAhead::start(const MergeContext& merge, int64_t worth_a_thread) {
  wait();
  reports_.hold_for(merge.records);
  const MergeContext held{merge.source,        merge.source_size,
                          merge.target,        merge.block_buffer,
                          merge.output_buffer, merge.index,
                          merge.words,         merge.records,
                          merge.state,         reports_};
  started_ = true;
  if (merge_work(held) < worth_a_thread) {
    this->merge(held);
    return;
  }
  try {
    thread_ = std::thread(&MergeAhead::merge, this, held);
  } catch (const std::system_error&) {
    this->merge(held);
  }
}

void MergeAhead::wait() {
  if (thread_.joinable()) thread_.join();
}

RebuildOutcome MergeAhead::finish(RecordReporter& reporter) {
  wait();
  started_ = false;
  reports_.pass_on(reporter);
  return outcome_;
}

}  // namespace dorvant
