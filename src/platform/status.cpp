#include "platform/status.h"

#include <utility>

#include "platform/file_system.h"

namespace dorvant {

Status Status::failed(FileSystem& files, Operation operation,
                      const std::string& name) {
  const int error = files.do_last_error();
  std::string reason = files.do_error_text();
  Status status = failed(files, operation, name, std::move(reason));
  status.error_ = error;
  return status;
}

Status Status::failed(FileSystem& files, Operation operation,
                      const std::string& name, std::string reason) {
  Status status = found(files, operation_wording(operation), name,
                        std::move(reason));
  status.operation_ = operation;
  return status;
}

Status Status::ended_early(FileSystem& files, const std::string& name,
                           int32_t got, int32_t count) {
  return failed(files, Operation::kRead, name,
                "the file ended after " + std::to_string(got) + " of " +
                    std::to_string(count) + " bytes");
}

Status Status::stored_part(FileSystem& files, const std::string& name,
                           int32_t put, int32_t count) {
  const int error = files.do_last_error();
  std::string reason = files.do_error_text() + " (" + std::to_string(put) +
                       " of " + std::to_string(count) + " bytes written)";
  Status status = failed(files, Operation::kWrite, name, std::move(reason));
  status.error_ = error;
  return status;
}

Status Status::not_locked(FileSystem& files, Operation operation,
                          const std::string& name, bool held) {
  if (!held) return failed(files, operation, name);
  return failed(files, operation, name, "another program holds its lock");
}

Status Status::no_memory(int32_t bytes) {
  Status status;
  status.failed_ = true;
  status.operation_ = Operation::kAllocate;
  status.wording_ = bytes > 0 ? "allocate " + std::to_string(bytes) +
                                    " bytes of memory"
                              : operation_wording(Operation::kAllocate);
  status.reason_ = "not enough memory";
  return status;
}

Status Status::found(FileSystem& files, const char* wording,
                     const std::string& name, std::string reason) {
  Status status;
  status.failed_ = true;
  status.wording_ = wording;
  status.name_ = name;
  if (!name.empty()) status.path_ = files.path_behind(name.c_str());
  status.reason_ = std::move(reason);
  return status;
}

Status Status::told(std::string line) {
  Status status;
  status.failed_ = true;
  status.whole_ = true;
  status.reason_ = std::move(line);
  return status;
}

Status Status::unnamed(Operation operation, const char* reason) {
  Status status;
  status.failed_ = true;
  status.operation_ = operation;
  status.fixed_reason_ = reason;
  return status;
}

Status& Status::with_other(FileSystem& files, const std::string& other) {
  other_ = files.path_behind(other.c_str());
  if (other_.empty()) other_ = other;
  return *this;
}

std::string Status::describe() const {
  if (!failed_) return "";
  if (whole_) return reason_;
  std::string file;
  if (!name_.empty()) {
    file = "'" + (path_.empty() ? name_ : path_) + "'";
    if (!path_.empty() && name_.size() > 2 && name_[1] == ':') {
      file += " (drive " + name_.substr(0, 2) + ")";
    }
  }
  std::string text =
      std::string("cannot ") +
      (wording_.empty() ? operation_wording(operation_) : wording_.c_str());
  const size_t other = text.find("%o");
  if (other != std::string::npos) text.replace(other, 2, other_);
  // The file goes where the wording has its %s, else after it.
  const size_t mark = text.find("%s");
  if (mark != std::string::npos) {
    text.replace(mark, 2, file);
  } else if (!file.empty()) {
    text += " " + file;
  }
  return text + ": " + reason();
}

}  // namespace dorvant
