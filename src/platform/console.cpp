#include "platform/console.h"

#include <cstring>

namespace dorvant {

void say(Console& console, const char* text) {
  console.write(text, std::strlen(text));
}

void say(Console& console, const char* format, const char* argument) {
  say(console, format, argument, std::strlen(argument));
}

namespace {

// The decimal digits of number, a minus in front of a negative one, written
// backwards from the end of digits; returns where they begin. Made here
// rather than by the C library's formatting, whose first use costs a run
// pages of its own.
char* decimal(long number, char* end) {
  // The magnitude as unsigned, which holds that of the most negative too.
  unsigned long rest = number < 0 ? 0ul - static_cast<unsigned long>(number)
                                  : static_cast<unsigned long>(number);
  char* at = end;
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (number < 0) *--at = '-';
  return at;
}

}  // namespace

void say(Console& console, const char* format, const char* argument,
         size_t length) {
  const char* mark = std::strstr(format, "%s");
  if (mark == nullptr) {
    say(console, format);
    return;
  }
  console.write(format, static_cast<size_t>(mark - format));
  console.write(argument, length);
  say(console, mark + 2);
}

void say_outside(Console& console, const char* format, const char* outside,
                 size_t length) {
  say_outside(console, split_format(format), outside, length);
}

void say_outside(Console& console, const SplitFormat& format,
                 const char* outside, size_t length) {
  if (!format.has_mark) {
    console.write(format.before.data(), format.before.size());
    return;
  }
  console.write_with_outside(format.before, outside, length, format.after);
}

void say_number(Console& console, const char* format, long number) {
  char digits[24];
  char* const end = digits + sizeof digits;
  const char* const first = decimal(number, end);
  const size_t count = static_cast<size_t>(end - first);
  const char* rest = format;
  for (const char* mark; (mark = std::strstr(rest, "%d")) != nullptr;
       rest = mark + 2) {
    console.write(rest, static_cast<size_t>(mark - rest));
    console.write(first, count);
  }
  say(console, rest);
}

}  // namespace dorvant
