/*
 * Builds the record of a failed operation and turns it into one line for the user. The factories
 * that take a FileSystem go through found(), which stores wording, name, path and reason in a
 * separately allocated Texts; unnamed() allocates none. Readers go through held(), which stands in
 * an empty Texts where there is none, and describe() puts the parts together.
 */
#include "platform/status.h"

#include <utility>

#include "platform/file_system.h"

namespace dorvant {

Status::Status(const Status& other)
    : texts_(other.texts_ ? std::make_unique<Texts>(*other.texts_) : nullptr),
      failed_(other.failed_),
      operation_(other.operation_),
      error_(other.error_),
      fixed_reason_(other.fixed_reason_),
      whole_(other.whole_) {}

// The right side is a temporary, so this picks the move assignment; assigning a named copy would
// call this operator again without end.
Status& Status::operator=(const Status& other) {
  if (this != &other) *this = Status(other);
  return *this;
}

Status::~Status() = default;

Status::Texts& Status::texts() {
  if (!texts_) texts_ = std::make_unique<Texts>();
  return *texts_;
}

// Shared by every status without texts, so that reading one allocates nothing.
const Status::Texts Status::kNoTexts;

const Status::Texts& Status::held() const {
  return texts_ ? *texts_ : kNoTexts;
}

const std::string& Status::name() const { return held().name; }

std::string Status::reason() const {
  if (fixed_reason_ != nullptr) return fixed_reason_;
  return held().reason;
}

// The error and its text are fetched before found() asks files for the path, since that further
// call could replace them.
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

// With held false the lock call itself failed, so the file system's error is the reason; with held
// true there is no such error to quote.
Status Status::not_locked(FileSystem& files, Operation operation,
                          const std::string& name, bool held) {
  if (!held) return failed(files, operation, name);
  return failed(files, operation, name, "another program holds its lock");
}

// A count of 0 or less gives the operation's general wording instead of a number.
Status Status::no_memory(int32_t bytes) {
  Status status;
  status.failed_ = true;
  status.operation_ = Operation::kAllocate;
  status.texts().wording = bytes > 0 ? "allocate " + std::to_string(bytes) +
                                    " bytes of memory"
                              : operation_wording(Operation::kAllocate);
  status.texts().reason = "not enough memory";
  return status;
}

Status Status::found(FileSystem& files, const char* wording,
                     const std::string& name, std::string reason) {
  Status status;
  status.failed_ = true;
  status.texts().wording = wording;
  status.texts().name = name;
  if (!name.empty()) status.texts().path = files.path_behind(name.c_str());
  status.texts().reason = std::move(reason);
  return status;
}

// whole_ makes describe() return the line as it stands, without "cannot" or a file.
Status Status::told(std::string line) {
  Status status;
  status.failed_ = true;
  status.whole_ = true;
  status.texts().reason = std::move(line);
  return status;
}

// Only the pointer is kept, and copies share it, so reason must outlive them all.
Status Status::unnamed(Operation operation, const char* reason) {
  Status status;
  status.failed_ = true;
  status.operation_ = operation;
  status.fixed_reason_ = reason;
  return status;
}

// The name itself serves where no path is found; describe() shows it only if the wording has a %o.
Status& Status::with_other(FileSystem& files, const std::string& other) {
  Texts& held = texts();
  held.other = files.path_behind(other.c_str());
  if (held.other.empty()) held.other = other;
  return *this;
}

// Wording "open %s", name "C:A.DAT" and path "/d/a.dat" give "cannot open '/d/a.dat' (drive C:): "
// and then the reason.
std::string Status::describe() const {
  if (!failed_) return "";
  if (whole_) return reason();
  const Texts& texts = held();
  const std::string& name = texts.name;
  const std::string& path = texts.path;
  const std::string& wording = texts.wording;
  std::string file;
  if (!name.empty()) {
    file = "'" + (path.empty() ? name : path) + "'";
    if (!path.empty() && name.size() > 2 && name[1] == ':') {
      file += " (drive " + name.substr(0, 2) + ")";
    }
  }
  // A status from unnamed() has no wording of its own, so its operation supplies it.
  std::string text =
      std::string("cannot ") +
      (wording.empty() ? operation_wording(operation_) : wording.c_str());
  const size_t other = text.find("%o");
  if (other != std::string::npos) text.replace(other, 2, texts.other);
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
