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

void ConsoleRecordReporter::report(Disposition disposition,
                                   std::string_view word) {
  const auto value = static_cast<unsigned>(disposition);
  if (value >= kDispositions) return;
  const RecordLine& line = kRecordLines.lines[value];
  // The word is text of the list, whatever its check let through.
  console_.write_with_outside(line.format.before, word.data(), word.size(),
                              line.format.after);
  if (line.not_applied) ++not_applied_;
}

void HeldRecordMessages::hold_for(int records) {
  forget_messages();
  not_applied_ = 0;
  const size_t count = records > 0 ? static_cast<size_t>(records) : 0;
  if (count > kHeldHere) {
    make_room((count - kHeldHere) * kMessageRoom + kCopyReach);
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

namespace {

// Each message's fixed parts padded to whole pieces of 16 bytes, so that
// a part is copied in fixed moves: the one piece of the part before the
// word, the few of the part after it.
constexpr size_t kPiece = 16;
constexpr size_t kAfterRoom = 5 * kPiece;

struct PaddedLines {
  char before[kDispositions][kPiece] = {};
  char after[kDispositions][kAfterRoom] = {};
};

constexpr PaddedLines kPaddedLines = [] {
  PaddedLines padded;
  for (int d = 0; d < kDispositions; ++d) {
    const SplitFormat& format = kRecordLines.lines[d].format;
    for (size_t i = 0; i < format.before.size(); ++i) {
      padded.before[d][i] = format.before[i];
    }
    for (size_t i = 0; i < format.after.size(); ++i) {
      padded.after[d][i] = format.after[i];
    }
  }
  return padded;
}();

static_assert([] {
  for (const RecordLine& line : kRecordLines.lines) {
    if (line.format.before.size() > kPiece ||
        line.format.after.size() > kAfterRoom) {
      return false;
    }
  }
  return true;
}());

}  // namespace

void HeldRecordMessages::report(Disposition disposition,
                                std::string_view word) {
  const auto value = static_cast<unsigned>(disposition);
  if (value >= kDispositions) return;
  const RecordLine& line = kRecordLines.lines[value];
  const size_t before = line.format.before.size();
  const size_t after = line.format.after.size();
  // The word is text of the list, whatever its check let through: it is
  // kept apart as outside text, for the console to show as such.
  const size_t length = word.size();
  const size_t total = before + length + after;
  const MessageParts parts{static_cast<uint16_t>(before),
                           static_cast<uint16_t>(after),
                           static_cast<uint32_t>(length)};
  if (line.not_applied) ++not_applied_;
  char* to;
  // Here while the object's own tables last, then in the room made; each
  // with kCopyReach bytes behind the message for the pieces' reach.
  if (parts_.empty() && own_count_ < kHeldHere &&
      own_size_ + total + kCopyReach <= sizeof own_text_) {
    to = own_text_ + own_size_;
    own_size_ += total;
    own_parts_[own_count_++] = parts;
  } else {
    make_room(total + kCopyReach);
    to = text_.get() + size_;
    size_ += total;
    parts_.push_back(parts);
  }
  // The pieces of a part reach past it, over bytes that the next part or
  // message writes again.
  std::memcpy(to, kPaddedLines.before[value], kPiece);
  copy_short(to + before, word.data(), length);
  char* const tail = to + before + length;
  for (size_t at = 0; at < after; at += kPiece) {
    std::memcpy(tail + at, kPaddedLines.after[value] + at, kPiece);
  }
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
