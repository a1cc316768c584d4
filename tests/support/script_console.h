// A Console for tests: typed lines come from a script, output is kept.
#ifndef DORVANT_TESTS_SUPPORT_SCRIPT_CONSOLE_H_
#define DORVANT_TESTS_SUPPORT_SCRIPT_CONSOLE_H_

#include <cstring>
#include <string>

#include "platform/console.h"

namespace dorvant::testing {

class ScriptConsole : public Console {
 public:
  // input: what the user types, lines ended by line feeds.
  explicit ScriptConsole(std::string input = "") : input_(std::move(input)) {}

  void write(const char* text, size_t length) override {
    output_.append(text, length);
  }
  bool read_line(char* line, size_t capacity) override {
    ++reads_;
    if (next_ >= input_.size()) return false;
    size_t end = input_.find('\n', next_);
    if (end == std::string::npos) end = input_.size();
    size_t length = end - next_;
    size_t kept = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(line, input_.data() + next_, kept);
    line[kept] = '\0';
    next_ = end + 1;
    return true;
  }
  void set_cursor(int, int) override {}
  void flush() override {}
  void write_error(const char* text, size_t length) override {
    errors_.append(text, length);
  }

  const std::string& output() const { return output_; }
  // What went to the error channel.
  const std::string& errors() const { return errors_; }
  int reads() const { return reads_; }

 private:
  std::string input_;
  size_t next_ = 0;
  std::string output_;
  std::string errors_;
  int reads_ = 0;
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_SCRIPT_CONSOLE_H_
