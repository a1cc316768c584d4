#include "run/record_messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/short_copy.h"

namespace dorvant {

namespace {

constexpr const char kBeforeFirstBlockMessage[] =
    "\n *** %s *** comes before the first block of the dictionary. "
    "Record skipped.";

// By the disposition's value.
constexpr const char* kRecordMessages[] = {
    "\n  Adding %s",
    "\n *** %s *** Word already in dictionary",
    "\nDeleting %s",
    "\n *** %s *** not in dictionary. Cannot delete.",
    "\n *** %s *** Block full. Word not added.",
    "\n *** %s *** Block full. Word not deleted.",
    "\n *** %s *** Dictionary full. Word not added.",
    "\n *** %s *** Dictionary full. Word not deleted.",
    kBeforeFirstBlockMessage,
};

constexpr int kDispositions =
    static_cast<int>(Disposition::kBeforeFirstBlock) + 1;
static_assert(sizeof kRecordMessages / sizeof kRecordMessages[0] ==
              kDispositions);

struct RecordLine {
  SplitFormat format;
  // A word already there, or not there to delete, is as its request asks;
  // a refused record is not, and erasing the list would lose it.
  bool not_applied;
};

constexpr bool refused(Disposition disposition) {
  switch (disposition) {
    case Disposition::kBlockFullNotAdded:
    case Disposition::kBlockFullNotDeleted:
    case Disposition::kDictionaryFullNotAdded:
    case Disposition::kDictionaryFullNotDeleted:
    case Disposition::kBeforeFirstBlock:
      return true;
    case Disposition::kAdded:
    case Disposition::kAlreadyPresent:
    case Disposition::kDeleted:
    case Disposition::kNotInDictionary:
      break;
  }
  return false;
}

// Each message cut at its mark once, when the program is built.
struct RecordLines {
  RecordLine lines[kDispositions];
};

constexpr RecordLines record_lines() {
  RecordLines all{};
  for (int d = 0; d < kDispositions; ++d) {
    all.lines[d] = {split_format(kRecordMessages[d]),
                    refused(static_cast<Disposition>(d))};
  }
  return all;
}

constexpr RecordLines kRecordLines = record_lines();
static_assert([] {
  for (const RecordLine& line : kRecordLines.lines) {
    if (!line.format.has_mark) return false;
  }
  return true;
}());

// The room held for the messages of a list's records is enough for each.
static_assert([] {
  for (const RecordLine& line : kRecordLines.lines) {
    if (line.format.before.size() + line.format.after.size() >
        kLongestRecordLine) {
      return false;
    }
  }
  return true;
}());

}  // namespace

const char* record_message(Disposition disposition) {
  const auto value = static_cast<unsigned>(disposition);
  return value < kDispositions ? kRecordMessages[value] : "";
}

void ConsoleRecordReporter::report(Disposition disposition, const char* word) {
  const auto value = static_cast<unsigned>(disposition);
  if (value >= kDispositions) return;
  const RecordLine& line = kRecordLines.lines[value];
  // The word is text of the list, whatever its check let through.
  console_.write_with_outside(line.format.before, word, std::strlen(word),
                              line.format.after);
  if (line.not_applied) ++not_applied_;
}

void HeldRecordMessages::hold_for(int records) {
  forget_messages();
  not_applied_ = 0;
  const size_t count = records > 0 ? static_cast<size_t>(records) : 0;
  if (count > kHeldHere) {
    make_room((count - kHeldHere) * kMessageRoom);
    parts_.reserve(count - kHeldHere);
  }
}

void HeldRecordMessages::make_room(size_t bytes) {
  if (size_ + bytes <= capacity_) return;
  const size_t capacity = std::max(size_ + bytes, 2 * capacity_);
  // Not zeroed: only the bytes of messages are ever touched.
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(larger.get(), text_.get(), size_);
  text_ = std::move(larger);
  capacity_ = capacity;
}

void HeldRecordMessages::report(Disposition disposition, const char* word) {
  const auto value = static_cast<unsigned>(disposition);
  if (value >= kDispositions) return;
  const RecordLine& line = kRecordLines.lines[value];
  const std::string_view before = line.format.before;
  const std::string_view after = line.format.after;
  // The word is text of the list, whatever its check let through: it is
  // kept apart as outside text, for the console to show as such.
  const size_t length = std::strlen(word);
  const size_t total = before.size() + length + after.size();
  const MessageParts parts{static_cast<uint16_t>(before.size()),
                           static_cast<uint16_t>(after.size()),
                           static_cast<uint32_t>(length)};
  if (line.not_applied) ++not_applied_;
  char* to;
  // Here while the object's own tables last, then in the room made.
  if (parts_.empty() && own_count_ < kHeldHere &&
      own_size_ + total <= sizeof own_text_) {
    to = own_text_ + own_size_;
    own_size_ += total;
    own_parts_[own_count_++] = parts;
  } else {
    make_room(total);
    to = text_.get() + size_;
    size_ += total;
    parts_.push_back(parts);
  }
  copy_short(to, before.data(), before.size());
  copy_short(to + before.size(), word, length);
  copy_short(to + before.size() + length, after.data(), after.size());
}

void HeldRecordMessages::tell(Console& console) {
  // The two parts one after the other are the messages in their order.
  console.write_made_messages(own_text_, own_parts_, own_count_);
  if (!parts_.empty()) {
    console.write_made_messages(text_.get(), parts_.data(), parts_.size());
  }
  forget_messages();
}

void HeldRecordMessages::forget_messages() {
  own_size_ = 0;
  own_count_ = 0;
  size_ = 0;
  parts_.clear();
}

}  // namespace dorvant
