#include "platform/console.h"

#include <cstdio>
#include <cstring>

namespace dorvant {

void say(Console& console, const char* text) {
  console.write(text, std::strlen(text));
}

void say(Console& console, const char* format, const char* argument) {
  say(console, format, argument, std::strlen(argument));
}

namespace {

void say_with(Console& console, const char* format, const char* argument,
              size_t length, bool outside) {
  const char* mark = std::strstr(format, "%s");
  if (mark == nullptr) {
    say(console, format);
    return;
  }
  console.write(format, static_cast<size_t>(mark - format));
  if (outside) {
    console.write_outside(argument, length);
  } else {
    console.write(argument, length);
  }
  say(console, mark + 2);
}

}  // namespace

void say(Console& console, const char* format, const char* argument,
         size_t length) {
  say_with(console, format, argument, length, false);
}

void say_outside(Console& console, const char* format, const char* outside,
                 size_t length) {
  say_with(console, format, outside, length, true);
}

void say_number(Console& console, const char* format, long number) {
  char digits[24];
  int count = std::snprintf(digits, sizeof digits, "%ld", number);
  const char* rest = format;
  for (const char* mark; (mark = std::strstr(rest, "%d")) != nullptr;
       rest = mark + 2) {
    console.write(rest, static_cast<size_t>(mark - rest));
    console.write(digits, static_cast<size_t>(count));
  }
  say(console, rest);
}

}  // namespace dorvant
