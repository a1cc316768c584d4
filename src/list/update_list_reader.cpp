#include "list/update_list_reader.h"

#include <cstring>
#include <utility>

#include "dictionary/limits.h"
#include "list/line_check.h"

namespace dorvant {
namespace {

bool blank_line(const uint8_t* line, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (line[i] != ' ') return false;
  }
  return true;
}

// Whether the one read reached the end of the list: a further read of one
// byte, into the room behind the transfer size, finds nothing. An error
// counts as more to come, so that nothing is taken for the whole list.
bool read_to_end(ListContext& list) {
  int32_t got = 0;
  return list.list.read(list.buffer + kTransferSize, 1, &got).ok() && got == 0;
}

}  // namespace

ListOutcome read_update_list(ListContext& list) {
  say(list.console, "\nReading the list of words in KALDER.ADD ....");
  list.text.line_count = 0;
  list.text.length = 0;
  list.text.read_up_to = 0;
  list.text.not_used = 0;

  int32_t delivered = 0;
  Status read = list.list.read(list.buffer, kTransferSize, &delivered);
  // More than was asked for would not fit the buffer; nothing has been
  // written yet.
  if (read.ok() && delivered > kTransferSize) {
    read = list.list.failure(Operation::kRead,
                             "the read gave more bytes than were asked for");
  }
  if (!read.ok()) {
    list.failure = std::move(read);
    say(list.console, "\n\n*** Cannot read the KALDER.ADD file.");
    return ListOutcome::kUnreadable;
  }
  if (delivered == 0) {
    say(list.console, "\n\n *** Empty KALDER.ADD file. ***");
    return ListOutcome::kEmpty;
  }
  uint16_t length = static_cast<uint16_t>(delivered);
  const bool whole = read_to_end(list);
  // A last line without its line feed is a line when the list ends there;
  // the feed it lacks fits in the room behind the transfer size.
  if (whole && list.buffer[length - 1] != '\n') list.buffer[length++] = '\n';
  list.text.length = length;

  // At most 14990 line feeds fit. The text after the last one is what the
  // read cut off.
  int16_t lines = 0;
  uint16_t line_start = 0;
  while (line_start < length) {
    const void* feed =
        std::memchr(list.buffer + line_start, '\n', length - line_start);
    if (feed == nullptr) break;
    const uint16_t i =
        static_cast<uint16_t>(static_cast<const uint8_t*>(feed) - list.buffer);
    ++lines;
    if (lines > kMaxListLines &&
        !blank_line(list.buffer + line_start, i - line_start)) {
      ++list.text.not_used;
    }
    line_start = static_cast<uint16_t>(i + 1);
  }
  if (!whole) {
    list.text.read_up_to = lines;
    if (!blank_line(list.buffer + line_start, length - line_start)) {
      ++list.text.not_used;
    }
  }
  if (lines > kMaxListLines) {
    lines = kMaxListLines;
    say_number(list.console,
               "\n\n*** Input word list is too large. %d is maximum at one time.",
               kMaxListLines);
    say_number(list.console, "\n    DORVANT will process the first %d lines.",
               kMaxListLines);
  } else if (!whole) {
    say_number(list.console,
               "\n\n*** KALDER.ADD is too large to read at one time."
               "\n    It was read only up to line %d; the rest was not used.",
               lines);
  }
  list.text.line_count = lines;
  return ListOutcome::kRecords;
}

ListOutcome walk_lines(ListContext& list) {
  ListText& text = list.text;
  RecordTables& records = list.records;
  text.line_position = 0;
  records.count = 0;

  for (int16_t line = 0; line < text.line_count; ++line) {
    const uint8_t* start = list.buffer + text.line_position;
    const void* feed = std::memchr(start, '\n', text.length - text.line_position);
    if (feed == nullptr) break;  // the count only counts lines that end in a feed
    uint16_t length =
        static_cast<uint16_t>(static_cast<const uint8_t*>(feed) - start);
    const LineCheck checked = check_line(list.console, start, length,
                                         &records.letters[records.count],
                                         records.words[records.count],
                                         &text.line_position);
    if (checked == LineCheck::kRecord) ++records.count;
  }
  text.line_count = records.count;

  if (records.count == 0) {
    say(list.console, "\n\n*** No records to process.");
    return ListOutcome::kNoRecords;
  }
  return ListOutcome::kRecords;
}

}  // namespace dorvant
