/*
 * Words the cause of a failed run as one line and writes it to the error channel. The line is kept
 * in run.cause, set by settle_cause from the tracker's last failure or by note_rebuild_failure for
 * a fault of the rebuild; if neither left one, report_cause may still take it from the tracker.
 * Failures of file operations get their wording from describe_failure.
 */
#include "run/failure_cause.h"

#include "dictionary/block_index.h"
#include "dictionary/limits.h"

namespace dorvant {

std::string describe_failure(const FailedOperation& failure) {
  std::string file;
  if (!failure.name.empty()) {
    file = "'" + (failure.path.empty() ? failure.name : failure.path) + "'";
    // The name B:VESKOR.BAK with a path behind it adds "(drive B:)". Without a path the name
    // itself is shown, and its letter with it.
    if (!failure.path.empty() && failure.name.size() > 2 &&
        failure.name[1] == ':') {
      file += " (drive " + failure.name.substr(0, 2) + ")";
    }
  }
  // The file goes where the operation has its %s, else after it.
  std::string text = "cannot " + failure.operation;
  // "flush %s to the disk" becomes "cannot flush 'X' to the disk: reason", and "open" becomes
  // "cannot open 'X': reason". The mark is sought before the file goes in, so a %s within a file's
  // name is left alone.
  const size_t mark = text.find("%s");
  if (mark != std::string::npos) {
    text.replace(mark, 2, file);
  } else if (!file.empty()) {
    text += " " + file;
  }
  return text + ": " + failure.reason;
}

std::string describe_failure(Platform& platform, const char* operation,
                             const std::string& name, const std::string& reason) {
  FailedOperation failure;
  failure.operation = operation;
  failure.name = name;
  failure.path = platform.path_behind(name.c_str());
  failure.reason = reason;
  return describe_failure(failure);
}

void settle_cause(Run& run) {
  if (run.cause_settled) return;
  // Set even when the tracker holds no failure: from here on neither a second call nor
  // report_cause looks there, so a later failure cannot pass for the cause.
  run.cause_settled = true;
  // Settled where a failure has just been met, so that a short read is
  // one too.
  const FailedOperation* failure = run.tracker.last_failure();
  if (failure != nullptr) run.cause = describe_failure(*failure);
}

void report_cause(Run& run, int code) {
  std::string line = run.cause;
  if (line.empty() && code != 0 && !run.cause_settled) {
    const FailedOperation* failure = run.tracker.last_failure();
    // A short read counts as the cause only for codes 1 and 9; with another code and no cause
    // noted, nothing is written.
    if (failure != nullptr &&
        (!failure->short_read || code == 1 || code == 9)) {
      line = describe_failure(*failure);
    }
  }
  if (line.empty()) return;
  line = "dorvant: " + line + "\n";
  run.console.write_error(line.data(), line.size());
}

namespace {

const char* operation_name(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen: return "open";
    case FileOperation::kRead: return "read";
    case FileOperation::kWrite: return "write";
    case FileOperation::kCopy: return "copy to";
    case FileOperation::kSeek: return "seek in";
    case FileOperation::kSize: return "find the size of";
    case FileOperation::kFlush: return "flush %s to the disk";
    case FileOperation::kClose: return "close";
    case FileOperation::kNone: break;
  }
  // Reached by kNone and by a value that has no case above.
  return "use";
}

std::string path_of(Run& run, const char* name) {
  std::string path = run.platform.path_behind(name);
  return path.empty() ? std::string(name) : path;
}

}  // namespace

void note_rebuild_failure(Run& run, const RebuildOutcome& outcome) {
  // The backup in an update, KALDER.DIC itself in a dry run.
  std::string source = run.tracker.name_of(
      run.options.dry_run ? run.files.dictionary_file : run.files.source);
  if (source.empty()) source = run.files.backup_name;
  switch (outcome.fault) {
    case RebuildFault::kFileOperation: {
      // run.cause stays as it is here, since settle_cause and report_cause can word the tracker's
      // failure themselves.
      if (run.tracker.last_failure() != nullptr) return;  // the system's words
      // An operation that came up short without an error of the system.
      run.cause = describe_failure(
          run.platform, operation_name(outcome.operation),
          outcome.file == RebuildFile::kSource ? source : "KALDER.DIC",
          "fewer bytes than asked for");
      return;
    }
    case RebuildFault::kDamagedBlock:
    {
      // The path stands twice in the text: where the damage lies, and as the argument of the
      // command that the user can type.
      const std::string path = path_of(run, source.c_str());
      run.cause = "block " + std::to_string(outcome.block) +
                  " of the dictionary, which begins at byte " +
                  std::to_string(block_position(run.index, outcome.block)) +
                  " of '" + path + "', is damaged (kalder -d '" + path +
                  "' check names the fault)";
    }
      return;
    case RebuildFault::kPastReach:
      run.cause = "the new dictionary would reach past the " +
                  std::to_string(kMaxWraps) + " segments of " +
                  std::to_string(kSegmentSize) +
                  " bytes that its header can record";
      return;
    case RebuildFault::kRecordsOutOfOrder:
      run.cause = "the requests reached the merge out of order";
      return;
    case RebuildFault::kNone:
      return;
  }
}

}  // namespace dorvant
