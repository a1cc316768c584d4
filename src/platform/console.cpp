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
