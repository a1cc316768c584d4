// The run's reporter of the merge's records: each disposition as its
// console message.
#ifndef DORVANT_RUN_RECORD_MESSAGES_H_
#define DORVANT_RUN_RECORD_MESSAGES_H_

#include <cstddef>
#include <cstdint>

#include "merge/record_report.h"
#include "platform/console.h"

namespace dorvant {

class ConsoleRecordReporter : public RecordReporter {
 public:
  explicit ConsoleRecordReporter(Console& console) : console_(console) {}

  void report(Disposition disposition, const char* word) override;
  // The messages of held reports, handed to the console together.
  void report_held(const HeldReport* reports, size_t count) override;

  // The records refused (block or dictionary full) or before the first
  // block: those the run leaves undone.
  int32_t not_applied() const { return not_applied_; }

 private:
  Console& console_;
  int32_t not_applied_ = 0;
};

// The message of a disposition, with %s for the word.
const char* record_message(Disposition disposition);

}  // namespace dorvant

#endif  // DORVANT_RUN_RECORD_MESSAGES_H_
