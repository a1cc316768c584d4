// Outside text made safe for a terminal: what is written as \xHH and what
// passes as it is.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant {
namespace {

using namespace std::string_literals;

// Compares terminal_safe with expectations worked out without it, from three sides: a table of
// chosen texts, every code point outside the surrogates, and byte pairs plus random texts whose
// output is decoded again. The second test feeds utf8's bytes in and expects escaped's form for
// controls, the same bytes otherwise. The third turns the output back with unescaped and uses
// escaped to print a failing text readably.
TEST(TerminalSafe, WritesControlAndInvalidBytesVisibly) {
  struct Case {
    const char* what;
    // A std::string with the s suffix keeps an embedded NUL, as in the NUL case; a plain literal
    // would end there. Literals are split, as in "\xc3" "a", because a hex escape would take the
    // following letter as another digit.
    std::string text;
    std::string shown;
  } const cases[] = {
      {"empty", "", ""},
      {"plain ASCII", "A don't ~[]{}", "A don't ~[]{}"},
      {"title sequence", "A x\x1b]0;owned\x07", "A x\\x1b]0;owned\\x07"},
      {"clear screen", "\x1b[2JA cat", "\\x1b[2JA cat"},
      {"carriage return", "A cat\rD dog", "A cat\\x0dD dog"},
      {"tab and line feed", "a\tb\n", "a\\x09b\\x0a"},
      {"DEL", "ab\x7f", "ab\\x7f"},
      {"NUL", "a\0b"s, "a\\x00b"},
      {"lone continuation byte", "a\x80z", "a\\x80z"},
      {"valid e acute", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"valid euro sign", "\xe2\x82\xac", "\xe2\x82\xac"},
      {"valid four bytes", "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
      {"highest code", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"no-break space", "\xc2\xa0", "\xc2\xa0"},
      {"two-byte lead at the end", "caf\xc3", "caf\\xc3"},
      {"three-byte sequence cut short", "\xe2\x82z", "\\xe2\\x82z"},
      {"four-byte sequence cut short", "\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
      {"lead before an ASCII byte", "\xc3" "a", "\\xc3a"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"overlong four bytes", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"high surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"low surrogate", "\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
      {"last code before the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"byte FF", "\xff" "a", "\\xffa"},
      {"byte F5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      {"C1 CSI in UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"C1 NEL in UTF-8", "\xc2\x85", "\\xc2\\x85"},
      {"8-bit CSI alone", "\x9b" "2J", "\\x9b2J"},
      {"backslash kept", "a\\x1b\\", "a\\x1b\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_safe(c.text), c.shown) << c.what;
  }
  // The bytes just past the text would complete the sequence; they are not
  // the text's.
  const std::string_view emoji = "\xf0\x9f\x98\x80";
  // substr on a string_view copies nothing, so the fourth byte 0x80 really lies behind the view,
  // and a read beyond its size would find a valid character.
  EXPECT_EQ(terminal_safe(emoji.substr(0, 3)), "\\xf0\\x9f\\x98");
  EXPECT_EQ(terminal_safe(emoji.substr(0, 1)), "\\xf0");
}

// The UTF-8 form of code, written here from the encoding rules alone.
std::string utf8(uint32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    // Shifts bind tighter than & and |. For 0xE9, 0xE9 >> 6 is 3, giving C3, and the low six bits
    // 0x29 give A9.
    bytes += static_cast<char>(0xC0 | code >> 6);
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // 0x20AC gives E2, 82, AC: the top four bits are 2, the middle six 2, the low six 0x2C.
    bytes += static_cast<char>(0xE0 | code >> 12);
    bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Nothing here checks the range; the caller stops at 0x10FFFF, whose top bits are 4 and give
    // F4.
    bytes += static_cast<char>(0xF0 | code >> 18);
    bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

std::string escaped(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte such as 0x9b shifts to 9; a negative char would index before kDigits.
  for (unsigned char b : bytes) {
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(TerminalSafe, EveryCharacterPassesWholeButTheControls) {
  for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
    // Surrogates have no valid UTF-8 form, so they would be escaped although they are not
    // controls; the table above covers both ends of their range.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string bytes = utf8(code);
    // From 0x80 on a control takes two bytes and both are expected escaped: 0x85 becomes \xc2\x85.
    // 0xA0 is the first code past the range and passes whole.
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const std::string shown = terminal_safe(bytes);
    ASSERT_EQ(shown, control ? escaped(bytes) : bytes) << std::hex << code;
  }
}

// Undoes the \xHH forms; the text must hold no backslash of its own.
std::string unescaped(const std::string& shown) {
  std::string bytes;
  for (size_t i = 0; i < shown.size(); ++i) {
    // i + 3 must be a valid index, so both digits are present before they are read.
    if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += shown[i];
    }
  }
  return bytes;
}

// No byte of any text reaches a terminal raw as a control, and none is
// lost: the shown text gives the bytes back.
TEST(TerminalSafe, NoControlByteSurvivesAndNoByteIsLost) {
  // The fixed seed repeats the same texts in every run, so a failure can be reproduced.
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(1, 12);
  std::vector<std::string> texts;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
  }
  for (int n = 0; n < 100000; ++n) {
    std::string text;
    for (int k = length(random); k > 0; --k) {
      text += static_cast<char>(byte(random));
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // A backslash passes unchanged, so the four typed characters \x1b and a real ESC byte look the
    // same when shown and could not be told apart on the way back.
    if (text.find('\\') != std::string::npos) continue;
    const std::string shown = terminal_safe(text);
    for (unsigned char b : shown) {
      ASSERT_TRUE(b >= 0x20 && b != 0x7F) << escaped(text);
    }
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
      // 0xC2 is always a lead byte: before 0x80-0x9F it makes a C1 control.
      ASSERT_FALSE(shown[i] == '\xc2' &&
                   static_cast<unsigned char>(shown[i + 1]) < 0xA0)
          << escaped(text);
    }
    ASSERT_EQ(unescaped(shown), text) << escaped(text);
  }
}

}  // namespace
}  // namespace dorvant
