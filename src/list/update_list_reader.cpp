#include "list/update_list_reader.h"

#include <cstring>

#include "dictionary/limits.h"
#include "list/line_check.h"

namespace dorvant {

void read_update_list(Run& run) {
  say(run.console, "\nReading the list of words in KALDER.ADD ....");
  run.list.line_count = 0;
  run.list.length = 0;

  int32_t delivered =
      run.platform.read(run.files.list, run.block_buffer, kTransferSize);
  // A failed read is no byte count; nothing has been written yet.
  if (delivered < 0 || delivered > kTransferSize) {
    say(run.console, "\n\n*** Cannot read the KALDER.ADD file.");
    end_program(7);
  }
  if (delivered == 0) {
    say(run.console, "\n\n *** Empty KALDER.ADD file. ***");
    end_program(7);
  }
  run.list.length = static_cast<uint16_t>(delivered);

  // Text after the last line feed is no line; at most 14990 line feeds fit.
  int16_t lines = 0;
  for (uint16_t i = 0; i < run.list.length; ++i) {
    if (run.block_buffer[i] == '\n') ++lines;
  }
  if (lines > kMaxListLines) {
    lines = kMaxListLines;
    say_number(run.console,
               "\n\n*** Input word list is too large. %d is maximum at one time.",
               kMaxListLines);
    say_number(run.console, "\n    DORVANT will process the first %d lines.",
               kMaxListLines);
  }
  run.list.line_count = lines;
}

void walk_lines(Run& run) {
  ListText& list = run.list;
  RecordTables& records = run.records;
  list.line_position = 0;
  records.count = 0;

  for (int16_t line = 0; line < list.line_count; ++line) {
    const uint8_t* start = run.block_buffer + list.line_position;
    const void* feed = std::memchr(start, '\n', list.length - list.line_position);
    if (feed == nullptr) break;  // the count only counts lines that end in a feed
    uint16_t length =
        static_cast<uint16_t>(static_cast<const uint8_t*>(feed) - start);
    records.count = static_cast<int16_t>(
        records.count + check_line(run.console, start, length,
                                   &records.letters[records.count],
                                   records.words[records.count],
                                   &list.line_position));
  }
  list.line_count = records.count;

  if (records.count == 0) {
    say(run.console, "\n\n*** No records to process.");
    end_program(8);
  }
}

}  // namespace dorvant
