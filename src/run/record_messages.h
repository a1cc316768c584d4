// The run's reporter of the merge's records: each disposition as its
// console message.
#ifndef DORVANT_RUN_RECORD_MESSAGES_H_
#define DORVANT_RUN_RECORD_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "list/record_tables.h"
#include "merge/record_report.h"
#include "platform/console.h"

namespace dorvant {

class ConsoleRecordReporter : public RecordReporter {
 public:
  explicit ConsoleRecordReporter(Console& console) : console_(console) {}

  void report(Disposition disposition, std::string_view word) override;

  // The records refused (block or dictionary full) or before the first
  // block: those the run leaves undone.
  int32_t not_applied() const { return not_applied_; }

 private:
  Console& console_;
  int32_t not_applied_ = 0;
};

// The longest record message less its word.
constexpr size_t kLongestRecordLine = 74;

// The messages of a merge whose reports must wait (it runs on a thread of
// its own, or before the backup is in place): each made as its report
// comes, with the word as it is then, and held, until tell writes them all
// to a console as ConsoleRecordReporter would have written them one by
// one. A few are held in this object's own memory; the room for more is
// made by hold_for, so that making them allocates nothing, and touches
// nothing but that room, for the records it was made for.
class HeldRecordMessages final : public RecordReporter {
 public:
  // Forgets what was held and counted, and makes room for the messages of
  // records records whose words have at most 30 letters (more, or longer
  // ones, are held too, in room made as they come).
  void hold_for(int records);
  void report(Disposition disposition, std::string_view word) override;
  // Writes every held message to console, in the order they came, and
  // forgets them.
  void tell(Console& console);

  // As ConsoleRecordReporter's, for the messages held since hold_for.
  int32_t not_applied() const { return not_applied_; }

 private:
  // Messages held in the object itself, and the room each takes at most.
  static constexpr size_t kHeldHere = 8;
  static constexpr size_t kMessageRoom = kLongestRecordLine + kMaxListWord;
  // A message's fixed parts are copied in whole pieces of 16 bytes, which
  // may reach this far past its end; the room keeps as much behind the
  // last message.
  static constexpr size_t kCopyReach = 16;

  void forget_messages();
  // Room for bytes more bytes of text past what the room holds.
  void make_room(size_t bytes);

  int32_t not_applied_ = 0;
  // The first messages: own_size_ bytes of own_text_, the parts of
  // own_count_ of them.
  size_t own_size_ = 0;
  size_t own_count_ = 0;
  MessageParts own_parts_[kHeldHere];
  char own_text_[kHeldHere * kMessageRoom + kCopyReach];
  // The rest, in the room made: size_ bytes of capacity_.
  std::unique_ptr<char[]> text_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<MessageParts> parts_;
};

// The message of a disposition, with %s for the word.
const char* record_message(Disposition disposition);

}  // namespace dorvant

#endif  // DORVANT_RUN_RECORD_MESSAGES_H_
