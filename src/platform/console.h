// The console: messages out (text from outside the program in them marked
// as such), typed lines in, a line about a failure's cause on the error
// channel, the cursor, and the small formatting helpers for the program's
// fixed texts.
#ifndef DORVANT_PLATFORM_CONSOLE_H_
#define DORVANT_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorvant {

// The parts of one message made ahead of time, with outside text inside
// it, as write_made_messages takes it: the lengths of its text before the
// outside text, of its text after, and of the outside text, which lie in
// the order before, outside text, after.
struct MessageParts {
  uint16_t before;
  uint16_t after;
  uint32_t outside;

  size_t total() const { return size_t{before} + outside + after; }
};

class Console {
 public:
  virtual ~Console() = default;

  virtual void write(const char* text, size_t length) = 0;
  // Writes text that comes from outside the program, such as a line of the
  // request list. A console on a terminal shows it made safe
  // (platform/terminal_text.h); elsewhere it goes out as it is.
  virtual void write_outside(const char* text, size_t length) {
    write(text, length);
  }
  // One message with outside text inside it: before, the outside text as
  // write_outside shows it, after. A console may do the three at once; the
  // bytes and the points at which they go out are those of the three calls.
  virtual void write_with_outside(std::string_view before, const char* outside,
                                  size_t length, std::string_view after) {
    write(before.data(), before.size());
    write_outside(outside, length);
    write(after.data(), after.size());
  }
  // Writes count messages made ahead of time, which lie one after another
  // in text, each as write_with_outside writes its before, outside text and
  // after, in their order. A console may write them together; the bytes and
  // the points at which they go out are those of the calls one by one.
  virtual void write_made_messages(const char* text, const MessageParts* parts,
                                   size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const MessageParts& m = parts[i];
      const char* const outside = text + m.before;
      write_with_outside({text, m.before}, outside, m.outside,
                         {outside + m.outside, m.after});
      text += m.total();
    }
  }
  // Reads one typed line into line, without its line feed, NUL-terminated.
  // At most capacity - 1 bytes are kept; the rest of a longer line is read
  // and dropped. Returns false when standard input has ended and no text
  // was typed.
  virtual bool read_line(char* line, size_t capacity) = 0;
  // Moves the cursor to row and column of a 25-line screen.
  virtual void set_cursor(int row, int column) = 0;
  // Writes out any output still held.
  virtual void flush() = 0;
  // Writes text to the error channel (standard error), apart from the
  // messages. Its lines may name files by paths from outside: a console
  // whose error channel is a terminal shows each made safe.
  virtual void write_error(const char* text, size_t length) = 0;
  // The run is over: writes out what is held. A console on a terminal also
  // ends the output with a line feed, so that what follows starts on a
  // line of its own.
  virtual void end_output() { flush(); }
  // The error number of the first write of the messages that failed (the
  // output a full disk, a closed pipe), or 0.
  virtual int output_error() const { return 0; }
};

// A format cut at its one %s, once, so that a message said many times
// looks for the mark only once (the record messages).
struct SplitFormat {
  std::string_view before;
  std::string_view after;
  bool has_mark;  // without one, before is the whole text
};

constexpr SplitFormat split_format(std::string_view format) {
  const size_t mark = format.find("%s");
  if (mark == std::string_view::npos) return {format, {}, false};
  return {format.substr(0, mark), format.substr(mark + 2), true};
}

// Writes a fixed text.
void say(Console& console, const char* text);
// Writes text with its one %s replaced by argument.
void say(Console& console, const char* format, const char* argument);
// As above, with argument given as bytes and length (it may hold NULs).
void say(Console& console, const char* format, const char* argument,
         size_t length);
// Writes text with its one %s replaced by outside text (write_outside),
// given as bytes and length.
void say_outside(Console& console, const char* format, const char* outside,
                 size_t length);
// As above, with the format already cut. A format without a mark is
// written alone, as say would write it.
void say_outside(Console& console, const SplitFormat& format,
                 const char* outside, size_t length);
// Writes text with every %d replaced by number.
void say_number(Console& console, const char* format, long number);

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_CONSOLE_H_
