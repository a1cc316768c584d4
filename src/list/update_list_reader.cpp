#include "list/update_list_reader.h"

#include <cstring>

#include "dictionary/limits.h"
#include "list/line_check.h"

namespace dorvant {

ListOutcome read_update_list(ListContext& list) {
  say(list.console, "\nReading the list of words in KALDER.ADD ....");
  list.text.line_count = 0;
  list.text.length = 0;

  int32_t delivered = list.platform.read(list.list, list.buffer, kTransferSize);
  // A failed read is no byte count; nothing has been written yet.
  if (delivered < 0 || delivered > kTransferSize) {
    say(list.console, "\n\n*** Cannot read the KALDER.ADD file.");
    return ListOutcome::kUnreadable;
  }
  if (delivered == 0) {
    say(list.console, "\n\n *** Empty KALDER.ADD file. ***");
    return ListOutcome::kEmpty;
  }
  list.text.length = static_cast<uint16_t>(delivered);

  // Text after the last line feed is no line; at most 14990 line feeds fit.
  int16_t lines = 0;
  for (uint16_t i = 0; i < list.text.length; ++i) {
    if (list.buffer[i] == '\n') ++lines;
  }
  if (lines > kMaxListLines) {
    lines = kMaxListLines;
    say_number(list.console,
               "\n\n*** Input word list is too large. %d is maximum at one time.",
               kMaxListLines);
    say_number(list.console, "\n    DORVANT will process the first %d lines.",
               kMaxListLines);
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
    records.count = static_cast<int16_t>(
        records.count + check_line(list.console, start, length,
                                   &records.letters[records.count],
                                   records.words[records.count],
                                   &text.line_position));
  }
  text.line_count = records.count;

  if (records.count == 0) {
    say(list.console, "\n\n*** No records to process.");
    return ListOutcome::kNoRecords;
  }
  return ListOutcome::kRecords;
}

}  // namespace dorvant
