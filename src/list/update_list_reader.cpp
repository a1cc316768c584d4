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

// The line feeds among the length bytes at text, sixteen bytes at a time:
// each byte of sums counts the feeds in its place, for at most 255 loads
// at a time so that none overflows. (A vector type of GCC and clang, made
// of whatever the processor has; a comparison gives 0xFF, -1, where it
// holds.)
int32_t count_feeds(const uint8_t* text, uint16_t length) {
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  using Halves = uint64_t __attribute__((vector_size(16)));
  constexpr uint64_t kEveryOther = 0x00FF00FF00FF00FFu;
  int32_t count = 0;
  size_t i = 0;
  while (i + 16 <= length) {
    Bytes16 sums = {};
    for (int loads = 0; loads < 255 && i + 16 <= length; ++loads, i += 16) {
      Bytes16 bytes;
      std::memcpy(&bytes, text + i, sizeof bytes);
      sums -= reinterpret_cast<Bytes16>(bytes == '\n');
    }
    const Halves halves = reinterpret_cast<Halves>(sums);
    for (const uint64_t half : {halves[0], halves[1]}) {
      const uint64_t pairs = (half & kEveryOther) + ((half >> 8) & kEveryOther);
      count += static_cast<int32_t>((pairs * 0x0001000100010001u) >> 48);
    }
  }
  for (; i < length; ++i) count += text[i] == '\n' ? 1 : 0;
  return count;
}

// The lines of the list text one by one: at most 14990 line feeds fit. The
// lines past the 500th and the text after the last feed, which the read cut
// off when the list was not read whole, are counted as not used unless
// blank. Returns the count of lines, all of them.
int16_t count_lines(ListContext& list, uint16_t length, bool whole) {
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
  return lines;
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

  // A list read whole with no more lines than are used (most lists) only
  // needs its feeds counted; the others are walked line by line.
  int16_t lines = 0;
  const int32_t feeds = whole ? count_feeds(list.buffer, length) : 0;
  if (whole && feeds <= kMaxListLines) {
    lines = static_cast<int16_t>(feeds);
  } else {
    lines = count_lines(list, length, whole);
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

ListOutcome walk_lines(ListContext& list, LineRecord* checked) {
  ListText& text = list.text;
  RecordTables& records = list.records;
  text.line_position = 0;

  records.count = check_lines(list.console, list.buffer, text.length,
                              &text.line_position, text.line_count, checked);
  text.line_count = records.count;

  if (records.count == 0) {
    say(list.console, "\n\n*** No records to process.");
    return ListOutcome::kNoRecords;
  }
  return ListOutcome::kRecords;
}

}  // namespace dorvant
