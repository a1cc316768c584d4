#include "run/failure_cause.h"

#include "dictionary/block_index.h"

namespace dorvant {

std::string describe_failure(const FailedOperation& failure) {
  std::string text = "cannot " + failure.operation;
  if (!failure.name.empty()) {
    const std::string& file = failure.path.empty() ? failure.name : failure.path;
    text += " '" + file + "'";
    if (!failure.path.empty() && failure.name.size() > 2 &&
        failure.name[1] == ':') {
      text += " (drive " + failure.name.substr(0, 2) + ")";
    }
  }
  return text + ": " + failure.reason;
}

void note_last_failure(Run& run) {
  const FailedOperation* failure = run.tracker.last_failure();
  if (failure != nullptr) run.cause = describe_failure(*failure);
}

void report_cause(Run& run, int code) {
  std::string line = run.cause;
  if (line.empty() && code != 0) {
    const FailedOperation* failure = run.tracker.last_failure();
    if (failure != nullptr && (!failure->short_read || code == 9)) {
      line = describe_failure(*failure);
    }
  }
  if (line.empty()) return;
  line = "dorvant: " + line + "\n";
  run.console.write_error(line.data(), line.size());
}

void end_with_damaged_block(Run& run, uint16_t position) {
  const int16_t block = run.merge.current_block;
  const std::string name = run.tracker.name_of(run.files.source);
  std::string path = run.platform.path_behind(name.c_str());
  if (path.empty()) path = name;
  run.cause = "the old dictionary is damaged: block " + std::to_string(block) +
              " holds no valid entry at byte " + std::to_string(position) +
              " of the block (byte " +
              std::to_string(block_position(run.index, block) + position) +
              " of '" + path + "')";
  end_with_rebuild_failure(run);
}

}  // namespace dorvant
