// How far long work has come, shown on standard error when it is a
// terminal (the caller knows): one line, rewritten in place, cleared at the end. Elsewhere
// (a pipe, a file) nothing is written.
#ifndef DORVANT_TOOLS_PROGRESS_H_
#define DORVANT_TOOLS_PROGRESS_H_

#include <cstddef>
#include <string>

namespace dorvant::kalder {

class Progress {
 public:
  // Work of fewer bytes than this is over too soon to show.
  static constexpr size_t kLongWork = 1 << 20;

  Progress(std::string what, size_t total, bool on_terminal);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done bytes of the total are through.
  void at(size_t done) {
    if (shown_ && done >= next_) show(done);
  }

 private:
  void show(size_t done);

  std::string what_;
  size_t total_;
  bool shown_;
  size_t next_ = 0;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_PROGRESS_H_
