// The Console on standard input, output and error. Output is held and
// written out before every read of a line and at the end; when standard
// output is a terminal it is written out at once after each message, and
// the end of the output adds a line feed if the last message left the
// cursor inside a line, and outside text is shown made safe for it. The
// error channel is written at once; on a terminal each of its lines is
// shown made safe, since they name files by paths from outside.
#ifndef DORVANT_PLATFORM_STDIO_CONSOLE_H_
#define DORVANT_PLATFORM_STDIO_CONSOLE_H_

#include <cstddef>
#include <string_view>

#include "platform/console.h"

namespace dorvant {

class StdioConsole final : public Console {
 public:
  StdioConsole();
  // On other descriptors than the standard three (a test's pipe or
  // terminal); they stay open when the console goes.
  StdioConsole(int input, int output, int errors);
  ~StdioConsole() override;

  void write(const char* text, size_t length) override;
  void write_outside(const char* text, size_t length) override;
  void write_with_outside(std::string_view before, const char* outside,
                          size_t length, std::string_view after) override;
  void write_made_messages(const char* text, const MessageParts* parts,
                           size_t count) override;
  bool read_line(char* line, size_t capacity) override;
  void set_cursor(int row, int column) override;
  void flush() override;
  void write_error(const char* text, size_t length) override;
  void end_output() override;
  int output_error() const override { return output_error_; }

 private:
  int next_input_byte();  // -1 at the end of input

  // The bodies of write, write_outside and flush, for the calls inside the
  // console, which need no virtual call.
  void put(const char* text, size_t length);
  void put_outside(const char* text, size_t length);
  // Appends the message to the held output when, off a terminal, its
  // three writes would each only append; false, with nothing done, when
  // one of them would write out.
  bool append_with_outside(std::string_view before, const char* outside,
                           size_t length, std::string_view after);
  void write_out();

  // Writes all of data to fd; a failure on standard output is kept.
  void write_all(const char* data, size_t length, int fd);

  int input_;
  int output_;
  int errors_;
  bool terminal_;
  bool errors_terminal_;  // standard error is a terminal
  int output_error_ = 0;
  bool line_open_ = false;  // the last byte written was no line feed
  char out_[4096];
  size_t out_fill_ = 0;
  unsigned char in_[512];
  size_t in_fill_ = 0;
  size_t in_next_ = 0;
  bool in_ended_ = false;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_STDIO_CONSOLE_H_
