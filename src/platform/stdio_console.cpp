#include "platform/stdio_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/short_copy.h"
#include "platform/terminal_text.h"

namespace dorvant {

StdioConsole::StdioConsole()
    : StdioConsole(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO) {}

StdioConsole::StdioConsole(int input, int output, int errors)
    : input_(input),
      output_(output),
      errors_(errors),
      terminal_(is_terminal(output)),
      errors_terminal_(is_terminal(errors)) {}

StdioConsole::~StdioConsole() { flush(); }

void StdioConsole::write_all(const char* data, size_t length, int fd) {
  while (length > 0) {
    ssize_t put = ::write(fd, data, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Nowhere to show it; the run goes on, and says so at its end.
      if (fd == output_ && output_error_ == 0) {
        output_error_ = put < 0 ? errno : ENOSPC;
      }
      return;
    }
    data += put;
    length -= static_cast<size_t>(put);
  }
}

inline void StdioConsole::put(const char* text, size_t length) {
  if (length > 0) line_open_ = text[length - 1] != '\n';
  if (length >= sizeof out_) {
    write_out();
    write_all(text, length, output_);
    return;
  }
  if (out_fill_ + length > sizeof out_) write_out();
  std::memcpy(out_ + out_fill_, text, length);
  out_fill_ += length;
  if (terminal_) write_out();
}

inline void StdioConsole::put_outside(const char* text, size_t length) {
  if (!terminal_) {
    put(text, length);
    return;
  }
  const std::string shown = terminal_safe(std::string_view(text, length));
  put(shown.data(), shown.size());
}

inline void StdioConsole::write_out() {
  write_all(out_, out_fill_, output_);
  out_fill_ = 0;
}

void StdioConsole::write(const char* text, size_t length) { put(text, length); }

void StdioConsole::write_outside(const char* text, size_t length) {
  put_outside(text, length);
}

inline bool StdioConsole::append_with_outside(std::string_view before,
                                              const char* outside,
                                              size_t length,
                                              std::string_view after) {
  const size_t total = before.size() + length + after.size();
  // The three writes would each only append (none reaches the size at
  // which a write goes out alone, and the buffer would not fill), so they
  // are made as one.
  if (terminal_ || total >= sizeof out_ || out_fill_ + total > sizeof out_) {
    return false;
  }
  char* at = out_ + out_fill_;
  copy_short(at, before.data(), before.size());
  copy_short(at + before.size(), outside, length);
  copy_short(at + before.size() + length, after.data(), after.size());
  out_fill_ += total;
  if (total > 0) line_open_ = out_[out_fill_ - 1] != '\n';
  return true;
}

void StdioConsole::write_with_outside(std::string_view before,
                                      const char* outside, size_t length,
                                      std::string_view after) {
  if (append_with_outside(before, outside, length, after)) return;
  put(before.data(), before.size());
  put_outside(outside, length);
  put(after.data(), after.size());
}

void StdioConsole::write_made_messages(const char* text,
                                       const MessageParts* parts,
                                       size_t count) {
  size_t i = 0;
  while (i < count) {
    if (!terminal_) {
      // The messages from here on that append_with_outside would append
      // whole, one after another, lie together in text: they are copied at
      // once.
      size_t span = 0;
      for (; i < count; ++i) {
        const size_t total = parts[i].total();
        if (total >= sizeof out_ || out_fill_ + span + total > sizeof out_) {
          break;
        }
        span += total;
      }
      if (span > 0) {
        std::memcpy(out_ + out_fill_, text, span);
        out_fill_ += span;
        line_open_ = out_[out_fill_ - 1] != '\n';
        text += span;
      }
      if (i == count) return;
    }
    // A message that does not fit whole (or any, on a terminal) goes as
    // its three writes.
    const MessageParts& m = parts[i];
    put(text, m.before);
    put_outside(text + m.before, m.outside);
    put(text + m.before + m.outside, m.after);
    text += m.total();
    ++i;
  }
}

void StdioConsole::flush() { write_out(); }

void StdioConsole::write_error(const char* text, size_t length) {
  flush();  // what the error is about comes first
  if (!errors_terminal_) {
    write_all(text, length, errors_);
    return;
  }
  // Its lines name files by paths from outside (a drive setting, the
  // file a link reaches): each is shown made safe, its line feed kept.
  const std::string_view all(text, length);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = all.size();
    std::string line = terminal_safe(all.substr(start, end - start));
    if (ended) line += '\n';
    write_all(line.data(), line.size(), errors_);
    start = end + 1;
  }
}

void StdioConsole::end_output() {
  // Typed answers may have been echoed anywhere (typed ahead), so the end
  // of a question is no sign of where the cursor stands.
  if (terminal_ && line_open_) write("\n", 1);
  flush();
}

int StdioConsole::next_input_byte() {
  if (in_next_ == in_fill_) {
    if (in_ended_) return -1;
    ssize_t got;
    do {
      got = ::read(input_, in_, sizeof in_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      in_ended_ = true;
      return -1;
    }
    in_fill_ = static_cast<size_t>(got);
    in_next_ = 0;
  }
  return in_[in_next_++];
}

bool StdioConsole::read_line(char* line, size_t capacity) {
  flush();
  size_t kept = 0;
  bool any = false;
  for (;;) {
    int byte = next_input_byte();
    if (byte < 0) break;
    any = true;
    if (byte == '\n') break;
    if (kept + 1 < capacity) line[kept++] = static_cast<char>(byte);
  }
  if (capacity > 0) line[kept] = '\0';
  return any;
}

void StdioConsole::set_cursor(int row, int column) {
  if (!terminal_) return;
  // The old screen had 25 lines; its row 24 is the terminal's bottom line.
  int rows = 25;
  struct winsize size;
  if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
    rows = size.ws_row;
  }
  int line = row + 1 + (rows - 25);
  if (line < 1) line = 1;
  if (line > rows) line = rows;
  char sequence[32];
  int length =
      std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", line, column + 1);
  write_all(sequence, static_cast<size_t>(length), output_);
}

}  // namespace dorvant
