/*
 * The file calls take one path: faulted() gets a verdict from next(), makes, halves or skips the
 * call, and gives the result and the arguments to noted(), which logs them. noted() also keeps
 * open_ and temporaries_ up to date, from which later records draw their names and positions.
 * Allocations share the same counter and log. The error queries are not counted and answer for the
 * operation counted last, so they must be asked before another one runs.
 */
#include "support/fault_platform.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace dorvant::testing {

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::kNone: return "none";
    case Fault::kFail: return "fail";
    case Fault::kShort: return "short";
    case Fault::kDiskFull: return "disk full";
  }
  return "?";
}

// The hook runs before the fault is chosen, so it can still call fail_at() for the very operation
// it is told of; that operation is not yet in the log.
Fault FaultPlatform::next(Op op) {
  ++count_;
  if (hook_) hook_(count_, op);
  // This test comes first and gives EIO, whatever fault or error was chosen for the same number.
  if (fail_from_ > 0 && count_ >= fail_from_) {
    injected_error_ = EIO;
    return Fault::kFail;
  }
  if (count_ == also_fail_at_ && also_fault_ != Fault::kNone) {
    injected_error_ = also_fault_ == Fault::kDiskFull ? kErrorNoSpace : EIO;
    return also_fault_;
  }
  if (count_ != fail_at_) return Fault::kNone;
  // An error given to fail_at() beats the one that the fault implies: with (3, kDiskFull, 5)
  // operation 3 reports 5, and without the 5 it reports kErrorNoSpace.
  injected_error_ = chosen_error_ != 0             ? chosen_error_
                    : fault_ == Fault::kDiskFull ? kErrorNoSpace
                                                 : EIO;
  return fault_;
}

// The pointer leads into open_, so it must not be kept across an open or a close, which may move
// the elements.
FaultPlatform::OpenFile* FaultPlatform::open_file(Handle handle) {
  for (OpenFile& file : open_) {
    if (file.handle == handle) return &file;
  }
  return nullptr;
}

// The position is copied as it stands now. Callers therefore record a read or write before
// moved(), but a seek after setting the new position.
void FaultPlatform::record(Op op, std::string name, Handle handle,
                           long result) {
  OpRecord record{op, std::move(name), handle, result};
  if (const OpenFile* file = open_file(handle)) {
    if (record.name.empty()) record.name = file->name;
    record.opened_by = file->opened_by;
    record.position = file->position;
  }
  log_.push_back(std::move(record));
}

void FaultPlatform::opened(Op op, const char* name, Handle handle,
                           bool text) {
  if (handle > 0) open_.push_back(OpenFile{handle, name, op, text, 0});
  record(op, name, handle, handle);
  // A failed open has no entry in open_ for record() to take this from, so it is set here for both
  // outcomes.
  log_.back().opened_by = op;
}

// A read of 50 bytes at 100 leaves 150. A position of -1 stays unknown until a seek or a
// truncation sets it anew.
void FaultPlatform::moved(Handle handle, int32_t count) {
  OpenFile* file = open_file(handle);
  if (file == nullptr || count <= 0 || file->position < 0) return;
  // A text-mode read delivers fewer bytes than it took from the file.
  file->position = file->text ? -1 : file->position + count;
}

std::string FaultPlatform::recorded_name(const std::string& name) const {
  for (const auto& [made, prefix] : temporaries_) {
    if (made == name) return prefix;
  }
  return name;
}

namespace {

long as_long(LockResult result) { return static_cast<long>(result); }
template <typename Integer>
long as_long(Integer result) {
  return static_cast<long>(result);
}

// The first Handle, text mode or string among a call's arguments (after
// its first), for the calls that have one.
Handle handle_among() { return 0; }
// For a Handle this overload is more specialised than the one for Other, so the search stops at
// the first match. With none, the empty overload gives 0, which open_ never holds.
template <typename... Rest>
Handle handle_among(Handle handle, Rest...) { return handle; }
template <typename Other, typename... Rest>
Handle handle_among(Other, Rest... rest) { return handle_among(rest...); }

bool text_among() { return false; }
template <typename... Rest>
bool text_among(ReadMode mode, Rest...) { return mode == ReadMode::kText; }
template <typename Other, typename... Rest>
bool text_among(Other, Rest... rest) { return text_among(rest...); }

const char* name_among() { return nullptr; }
template <typename... Rest>
const char* name_among(const char* name, Rest...) { return name; }
template <typename Other, typename... Rest>
const char* name_among(Other, Rest... rest) { return name_among(rest...); }

// This is the caller's own string, so it has to be read after the call has stored the new name in
// it.
std::string* made_name_among() { return nullptr; }
template <typename... Rest>
std::string* made_name_among(std::string* name, Rest...) { return name; }
template <typename Other, typename... Rest>
std::string* made_name_among(Other, Rest... rest) {
  return made_name_among(rest...);
}

}  // namespace

template <typename Result, typename Call, typename... Arguments>
Result FaultPlatform::shortened(Op op, Call call,
                                std::tuple<Arguments...> arguments) {
  // Every file call instantiates this, so the tests on types are made at compile time: an empty
  // tuple has no last element, and a pointer cannot be halved.
  if constexpr (sizeof...(Arguments) > 0) {
    auto& count = std::get<sizeof...(Arguments) - 1>(arguments);
    using Count = std::remove_reference_t<decltype(count)>;
    if constexpr (std::is_integral_v<Count> && !std::is_same_v<Count, bool>) {
      const bool moves_bytes =
          op == Op::kRead || op == Op::kWrite || op == Op::kCopy;
      // An integer in last place need not be a byte count, hence the test on op. A count of 9
      // becomes 4; a count of 1 or 0 goes on to the failure below.
      if (moves_bytes && count > 1) {
        count = static_cast<Count>(count / 2);
        Result result = std::apply(call, arguments);
        // A disk that fills up stores what fits and gives the smaller
        // count.
        if (op == Op::kWrite) injected_error_ = kErrorNoSpace;
        return result;
      }
    }
  }
  return failure<Result>();
}

template <typename Result, typename Call, typename... Arguments>
Result FaultPlatform::faulted(Op op, Call call,
                              std::tuple<Arguments...> arguments) {
  // This is applied before the verdict, so it has been done even when the call itself is never
  // made.
  std::apply([](auto... passed) { found_nothing(passed...); }, arguments);
  const Fault fault = next(op);
  // Starting from a failure means that kFail and kDiskFull need no branch: the call is skipped and
  // this value stands.
  Result result = failure<Result>();
  if (fault == Fault::kNone) {
    result = std::apply(call, arguments);
  } else if (op == Op::kClose) {
    // A failed close still releases the handle, as on POSIX.
    std::apply(call, arguments);
  } else if (fault == Fault::kShort) {
    result = shortened<Result>(op, call, arguments);
  }
  // The type of the first argument, a handle or a name, picks the overload of noted(). The tuple
  // still holds the full count, as shortened() halved its own copy.
  std::apply([&](auto... passed) { noted(op, as_long(result), passed...); },
             arguments);
  return result;
}

template <typename... Rest>
void FaultPlatform::noted(Op op, long result, Handle handle, Rest... rest) {
  OpenFile* file = open_file(handle);
  switch (op) {
    case Op::kCopy: {
      // Named by the file written, as a write is.
      const Handle to = handle_among(rest...);
      // Recorded before either file moves on, so the record has the byte at which the copy began
      // in the file written.
      record(op, "", to, result);
      moved(handle, static_cast<int32_t>(result));
      moved(to, static_cast<int32_t>(result));
      return;
    }
    case Op::kSeek:
      if (file != nullptr) file->position = result < 0 ? -1 : result;
      break;
    case Op::kTruncate:
      if (file != nullptr && result == 0) file->position = 0;
      break;
    default:
      break;
  }
  record(op, "", handle, result);
  if (op == Op::kRead || op == Op::kWrite) {
    moved(handle, static_cast<int32_t>(result));
  }
  // The entry goes after record() has used its name, and after a failed close too, since the
  // handle was released and its number may come back with a later open.
  if (op == Op::kClose) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (it->handle == handle) {
        open_.erase(it);
        break;
      }
    }
  }
}

template <typename... Rest>
void FaultPlatform::noted(Op op, long result, const char* name,
                          Rest... rest) {
  // A second name is the one the call gives (a rename's, a link's).
  const char* given = name_among(rest...);
  switch (op) {
    case Op::kRemove:
      record(op, recorded_name(name), 0, result);
      return;
    case Op::kRename:
      record(op, given, 0, result);
      // An open temporary is held in open_ under its prefix, so the old name is translated before
      // the search. A failed rename leaves the names alone.
      if (result == 0) {
        const std::string moved_from = recorded_name(name);
        for (OpenFile& file : open_) {
          if (file.name == moved_from) file.name = given;
        }
      }
      return;
    case Op::kLink:
      record(op, given, 0, result);
      return;
    default:
      break;
  }
  const bool opens =
      (op == Op::kOpenRead || op == Op::kOpenWrite ||
       op == Op::kOpenWriteKeep || op == Op::kOpenUpdate ||
       op == Op::kOpenReadNoFollow || op == Op::kOpenAppend ||
       op == Op::kCreateTemporary);
  if (!opens) {
    record(op, name, 0, result);
    return;
  }
  const Handle handle = static_cast<Handle>(result);
  // Here name is the prefix; the real name is in the string that the call filled in, and only a
  // successful call has one.
  if (op == Op::kCreateTemporary && handle > 0) {
    temporaries_.emplace_back(*made_name_among(rest...), name);
  }
  // The handle must be in open_ before the append case below, which uses the result of open_file()
  // without a test for null.
  opened(op, name, handle, text_among(rest...));
  // Its writes land at the file's end, wherever that is.
  if (op == Op::kOpenAppend && handle > 0) open_file(handle)->position = -1;
}

// The arguments come in their own parentheses, so that make_tuple followed by them forms a call.
// The tuple holds copies, pointers among them, which is how outputs still reach the caller.
#define DORVANT_FAULT_CALL(operation, call, Result, parameters, arguments, \
                           effect)                                         \
  Result FaultPlatform::do_##call parameters {                             \
    return faulted<Result>(                                                \
        Op::operation,                                                     \
        [this](auto... passed) { return pass_##call(passed...); },         \
        std::make_tuple arguments);                                        \
  }
DORVANT_FILE_CALLS(DORVANT_FAULT_CALL)
#undef DORVANT_FAULT_CALL

bool FaultPlatform::failed_last() const {
  // These tests mirror next() and must change with it. Before the first operation count_ and
  // fail_at_ are both 0, and only the test for kNone keeps that from counting as a failure.
  return (fail_from_ > 0 && count_ >= fail_from_) ||
         (count_ == fail_at_ && fault_ != Fault::kNone) ||
         (count_ == also_fail_at_ && also_fault_ != Fault::kNone);
}

int FaultPlatform::do_last_error() const {
  return failed_last() ? injected_error_ : ForwardingFileSystem::do_last_error();
}

std::string FaultPlatform::do_error_text() const {
  return failed_last() ? std::strerror(injected_error_) : ForwardingFileSystem::do_error_text();
}

uint8_t* FaultPlatform::allocate(int32_t bytes) {
  // Any fault gives null here, kShort included, and the inner memory is then not asked. The
  // record's result is 1 for a block and 0 for none.
  uint8_t* result =
      next(Op::kAllocate) == Fault::kNone ? inner_memory_.allocate(bytes)
                                          : nullptr;
  record(Op::kAllocate, "", 0, result != nullptr);
  return result;
}

}  // namespace dorvant::testing
