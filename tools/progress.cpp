#include "progress.h"

#include <cstdio>

namespace dorvant::kalder {

Progress::Progress(std::string what, size_t total, bool on_terminal)
    : what_(std::move(what)),
      total_(total),
      shown_(total >= kLongWork && on_terminal) {}

Progress::~Progress() {
  if (!shown_) return;
  // Blank the line so that what follows starts on a clean one.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(what_.size() + 14), "");
  std::fflush(stderr);
}

void Progress::show(size_t done) {
  // About a hundred updates over the whole work.
  next_ = done + total_ / 100 + 1;
  std::fprintf(stderr, "\rkalder: %s %3d%%", what_.c_str(),
               static_cast<int>(done * 100 / total_));
  std::fflush(stderr);
}

}  // namespace dorvant::kalder
