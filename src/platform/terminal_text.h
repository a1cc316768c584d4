// Text from outside the programs (a line of a request list, a word of a
// file or of a dictionary) shown on a terminal. Such text may hold escape
// sequences that would retitle, recolour, clear or rewrite the user's
// terminal, so on a terminal every byte that the terminal could act upon is
// written visibly as \xHH, two lower-case hex digits:
//
//   - a control byte: 0x00 to 0x1F and 0x7F;
//   - a C1 control, U+0080 to U+009F, in its UTF-8 form: both its bytes;
//   - a byte that is no part of a valid UTF-8 sequence: a lone continuation
//     byte, a sequence cut short, an overlong form, a surrogate, a code
//     above U+10FFFF, and the bytes 0xC0, 0xC1 and 0xF5 to 0xFF.
//
// Every other valid UTF-8 sequence passes whole, and every other byte as it
// is; a backslash too, so that the text reads as the file holds it.
//
// Text to a pipe or a file is passed on as it is.
#ifndef DORVANT_PLATFORM_TERMINAL_TEXT_H_
#define DORVANT_PLATFORM_TERMINAL_TEXT_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace dorvant {

// text with each byte named above written as \xHH.
std::string terminal_safe(std::string_view text);

// Whether the file descriptor is a terminal.
bool is_terminal(int fd);

// A stdio stream for messages that may show outside text. Whether it is a
// terminal is found once, when this is made.
class MessageStream {
 public:
  explicit MessageStream(std::FILE* stream);

  std::FILE* stream() const { return stream_; }
  bool terminal() const { return terminal_; }
  // Outside text as this stream shows it: made safe on a terminal, else
  // the very bytes.
  std::string shown(std::string_view outside) const {
    return terminal_ ? terminal_safe(outside) : std::string(outside);
  }

 private:
  std::FILE* stream_;
  bool terminal_;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_TERMINAL_TEXT_H_
