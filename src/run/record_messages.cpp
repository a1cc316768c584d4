#include "run/record_messages.h"

#include <cstring>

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

}  // namespace

const char* record_message(Disposition disposition) {
  const auto value = static_cast<unsigned>(disposition);
  return value < kDispositions ? kRecordMessages[value] : "";
}

void ConsoleRecordReporter::report_held(const HeldReport* reports,
                                        size_t count) {
  constexpr size_t kAtOnce = 32;
  OutsideMessage messages[kAtOnce];
  size_t made = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto value = static_cast<unsigned>(reports[i].disposition);
    if (value >= kDispositions) continue;
    const RecordLine& line = kRecordLines.lines[value];
    const char* word = reports[i].word;
    // The word is text of the list, whatever its check let through.
    messages[made++] = {line.format.before, word, std::strlen(word),
                        line.format.after};
    if (line.not_applied) ++not_applied_;
    if (made == kAtOnce) {
      console_.write_all_with_outside(messages, made);
      made = 0;
    }
  }
  if (made > 0) console_.write_all_with_outside(messages, made);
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

}  // namespace dorvant
