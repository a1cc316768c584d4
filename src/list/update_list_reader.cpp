#include "list/update_list_reader.h"

#include <cstring>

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
bool read_to_end(Run& run) {
  return run.platform.read(run.files.list, run.block_buffer + kTransferSize,
                           1) == 0;
}

}  // namespace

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
  uint16_t length = static_cast<uint16_t>(delivered);
  const bool whole = read_to_end(run);
  // A last line without its line feed is a line when the list ends there;
  // the feed it lacks fits in the room behind the transfer size.
  if (whole && run.block_buffer[length - 1] != '\n') {
    run.block_buffer[length++] = '\n';
  }
  run.list.length = length;

  // At most 14990 line feeds fit. The text after the last one is what
  // the read cut off.
  int16_t lines = 0;
  uint16_t line_start = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (run.block_buffer[i] != '\n') continue;
    ++lines;
    if (lines > kMaxListLines &&
        !blank_line(run.block_buffer + line_start, i - line_start)) {
      ++run.requests_not_applied;
    }
    line_start = i + 1;
  }
  if (!whole) {
    run.list_read_up_to = lines;
    if (!blank_line(run.block_buffer + line_start, length - line_start)) {
      ++run.requests_not_applied;
    }
  }
  if (lines > kMaxListLines) {
    lines = kMaxListLines;
    say_number(run.console,
               "\n\n*** Input word list is too large. %d is maximum at one time.",
               kMaxListLines);
    say_number(run.console, "\n    DORVANT will process the first %d lines.",
               kMaxListLines);
  } else if (!whole) {
    say_number(run.console,
               "\n\n*** KALDER.ADD is too large to read at one time."
               "\n    It was read only up to line %d; the rest was not used.",
               lines);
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
    const int16_t taken = check_line(run.console, start, length,
                                     &records.letters[records.count],
                                     records.words[records.count],
                                     &list.line_position);
    records.count = static_cast<int16_t>(records.count + taken);
    if (taken == 0 && !blank_line(start, length)) ++run.requests_not_applied;
  }
  list.line_count = records.count;

  if (records.count == 0) {
    say(run.console, "\n\n*** No records to process.");
    end_program(8);
  }
}

}  // namespace dorvant
