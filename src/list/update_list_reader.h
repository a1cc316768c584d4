// Reading KALDER.ADD: one read of at most 14990 bytes into the BlockBuffer,
// its lines counted where they lie, and the line walk that checks each line
// into a LineRecord.
//
// A line is the text before a line feed, whatever bytes it holds: a NUL in
// a line is one of its characters, not its end, so the list text keeps its
// line feeds and each line is measured up to its own.
#ifndef DORVANT_LIST_UPDATE_LIST_READER_H_
#define DORVANT_LIST_UPDATE_LIST_READER_H_

#include <cstdint>

#include "list/record_tables.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/status.h"

namespace dorvant {

constexpr int16_t kMaxListLines = 500;

// What the list stages work on; the run owns all of it.
struct ListContext {
  File& list;          // KALDER.ADD, open in text mode
  Console& console;    // the stages' messages
  uint8_t* buffer;     // BlockBuffer: the list text, 15000 bytes
  ListText& text;
  RecordTables& records;
  // For kUnreadable: the read that failed.
  Status failure;
};

// How a list stage ended. Every ending but kRecords has written its
// message and ends the run.
enum class ListOutcome : uint8_t {
  kRecords,     // the stage is done; the run goes on
  kUnreadable,  // the read failed
  kEmpty,       // the list delivered no data
  kNoRecords,   // no line gave a record
};

// Reads the list into the buffer and counts its lines (at most 500). A last
// line without a line feed counts when the read reached the end of the
// list; when the read stopped inside the list, the part after its last
// line feed is not taken, and a message says up to which line the list was
// read. kUnreadable or kEmpty when the list cannot be read or delivers no
// data.
ListOutcome read_update_list(ListContext& list);

// The line walk: every line checked, the accepted lines' records put in
// checked (room for kMaxRecords) in line order, their words left in the
// list text (check_line), and their count in records.count. kNoRecords
// when no line gives a record.
ListOutcome walk_lines(ListContext& list, LineRecord* checked);

}  // namespace dorvant

#endif  // DORVANT_LIST_UPDATE_LIST_READER_H_
