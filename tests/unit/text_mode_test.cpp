// The text-mode rules on bytes made of the few that matter to them, against
// the rules applied one byte at a time.
#include "platform/text_mode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

namespace dorvant {
namespace {

// Returns the bytes left and whether a Ctrl-Z was met.
std::pair<std::string, bool> byte_by_byte(const std::string& bytes) {
  std::string out;
  for (size_t in = 0; in < bytes.size(); ++in) {
    const char byte = bytes[in];
    if (byte == static_cast<char>(kCtrlZ)) return {out, true};
    if (byte == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n') continue;
    out += byte;
  }
  return {out, false};
}

TEST(TextMode, MatchesTheRulesAppliedByteByByte) {
  std::mt19937 random(3);
  const std::string alphabet = "\r\r\n\x1A" "ab";
  for (int round = 0; round < 3000; ++round) {
    // Short texts of every mix, and a few as long as a read.
    const int length = round % 100 == 0 ? 14990 : static_cast<int>(random() % 40);
    std::string bytes;
    for (int i = 0; i < length; ++i) {
      // Long stretches without a return or a Ctrl-Z, as real lists have.
      bytes += round % 2 ? alphabet[random() % alphabet.size()]
                         : (random() % 50 == 0 ? alphabet[random() % 4] : 'x');
    }
    const auto [kept, ended] = byte_by_byte(bytes);
    std::string buffer = bytes;
    const TextModeResult result = apply_text_mode(
        reinterpret_cast<uint8_t*>(buffer.data()), static_cast<uint16_t>(buffer.size()));
    ASSERT_EQ(result.ended, ended) << round;
    ASSERT_EQ(buffer.substr(0, result.length), kept) << round;
  }
}

}  // namespace
}  // namespace dorvant
