/*
 * Forwards calls to inner(), hands their results back unchanged and keeps one failure record,
 * failed_ with failure_, up to date from them. The opening calls pass through opened, which enters
 * handle and name in names_; calls that get only a handle find the file's name there through
 * name_of. Simple results are judged by track, while reads, writes, copies, closes, locks and
 * allocations apply rules of their own. Failures of file calls and locks end in failed, which
 * overwrites the whole record.
 */
#include "platform/failure_tracking_platform.h"

namespace dorvant {

// Searches the list from the front. A handle that was never entered, or that close has already
// taken out, gives the empty string, which failed then records without a path.
std::string FailureTrackingPlatform::name_of(Handle handle) const {
  for (const auto& [open, name] : names_) {
    if (open == handle) return name;
  }
  return "";
}

void FailureTrackingPlatform::failed(const char* operation,
                                     const std::string& name,
                                     const std::string& detail) {
  // Sets each field anew, so nothing of an earlier failure remains. The texts are copied into
  // strings, which lets callers pass an operation built in a local variable. A caller that wants
  // another reason or a short read must change failure_ after this call.
  failed_ = true;
  failure_.operation = operation;
  failure_.name = name;
  failure_.path =
      name.empty() ? std::string() : inner().path_behind(name.c_str());
  failure_.reason = inner().error_text();
  if (!detail.empty()) failure_.reason += " (" + detail + ")";
  failure_.short_read = false;
}

template <typename Result>
Result FailureTrackingPlatform::track(Result result, const char* operation,
                                      const std::string& name, bool onward) {
  // Only a negative result is a failure; 0 and positive values, such as a size or a handle, are
  // successes. With onward false a success leaves an earlier failure standing.
  if (result < 0) {
    failed(operation, name);
  } else if (onward) {
    succeeded();
  }
  return result;
}

void FailureTrackingPlatform::came_short(Handle handle, int32_t got,
                                         uint16_t count) {
  // Must come first, since failed fills in the system's reason and resets short_read; both are
  // then replaced. For 100 bytes got of 512 the reason reads "the file ended after 100 of 512
  // bytes".
  failed("read", name_of(handle));
  // The error number of an earlier failure is no reason for this one.
  failure_.reason = "the file ended after " + std::to_string(got) + " of " +
                    std::to_string(count) + " bytes";
  failure_.short_read = true;
}

Handle FailureTrackingPlatform::opened(Handle handle, const char* operation,
                                      const char* name) {
  // Only a handle above 0 is entered. A result of 0 is no failure to track, yet it gets no name.
  if (track(handle, operation, name) > 0) names_.emplace_back(handle, name);
  return handle;
}

Handle FailureTrackingPlatform::open_read(const char* name, ReadMode mode) {
  return opened(inner().open_read(name, mode), "open", name);
}

Handle FailureTrackingPlatform::open_write(const char* name) {
  return opened(inner().open_write(name), "create", name);
}

Handle FailureTrackingPlatform::open_update(const char* name) {
  return opened(inner().open_update(name), "open", name);
}

Handle FailureTrackingPlatform::open_read_no_follow(const char* name,
                                                    FileKind* found) {
  return opened(inner().open_read_no_follow(name, found), "open", name);
}

Handle FailureTrackingPlatform::open_write_keep(const char* name,
                                                uint32_t permissions,
                                                FileKind* found) {
  return opened(inner().open_write_keep(name, permissions, found), "create",
                name);
}

Handle FailureTrackingPlatform::open_append(const char* name,
                                            uint32_t permissions,
                                            FileKind* found) {
  return opened(inner().open_append(name, permissions, found), "open", name);
}

Handle FailureTrackingPlatform::create_temporary(
    const char* directory_and_prefix, std::string* name) {
  // The call stands in a statement of its own so that the name it made is there when the next one
  // reads it. On failure no such name is used, and the directory and prefix take its place.
  const Handle handle = inner().create_temporary(directory_and_prefix, name);
  return opened(handle, "create",
                handle > 0 ? name->c_str() : directory_and_prefix);
}

int32_t FailureTrackingPlatform::read(Handle handle, uint8_t* buffer,
                                      uint16_t count) {
  const int32_t got = inner().read(handle, buffer, count);
  if (got < 0) {
    failed("read", name_of(handle));
  } else if (got > 0 && got < count) {
    // A result of 0 is left to the success branch, so reaching the end of the file clears the
    // record, while a partial read replaces it.
    came_short(handle, got, count);
  } else {
    succeeded();
  }
  return got;
}

int32_t FailureTrackingPlatform::write(Handle handle, const uint8_t* data,
                                       uint16_t count) {
  const int32_t put = inner().write(handle, data, count);
  if (put < 0) {
    // Unlike a read, a write of 0 bytes is a failure here unless count is 0 as well. Storing 300
    // of 512 adds "(300 of 512 bytes written)" to the system's reason.
    failed("write", name_of(handle));
  } else if (put < count) {
    failed("write", name_of(handle),
           std::to_string(put) + " of " + std::to_string(count) +
               " bytes written");
  } else {
    succeeded();
  }
  return put;
}

int32_t FailureTrackingPlatform::copy(Handle from, Handle to, int32_t count) {
  const int32_t copied = inner().copy(from, to, count);
  if (copied < 0) {
    // Either side may have failed; the reason tells which.
    std::string source = name_of(from);
    // The record has room for one file, the target, so the source goes into the operation text.
    // Its path is preferred; the program's own name stays when there is no path.
    const std::string path = inner().path_behind(source.c_str());
    if (!path.empty()) source = path;
    const std::string operation = "copy '" + source + "' to";
    failed(operation.c_str(), name_of(to));
  } else {
    succeeded();  // fewer bytes than asked only where the source ends
  }
  return copied;
}

int32_t FailureTrackingPlatform::seek(Handle handle, int32_t offset,
                                      SeekFrom from) {
  // The false keeps a successful seek from wiping out a failure that is still to be explained.
  return track(inner().seek(handle, offset, from), "seek in", name_of(handle),
               false);
}

int32_t FailureTrackingPlatform::size(Handle handle) {
  return track(inner().size(handle), "find the size of", name_of(handle),
               false);
}

int FailureTrackingPlatform::close(Handle handle) {
  // The name is fetched before the entry is erased, because a failed close still has to report it.
  // The entry goes whether or not the close succeeds, so a handle number given out again later
  // does not find the old name.
  const std::string name = name_of(handle);
  for (auto it = names_.begin(); it != names_.end(); ++it) {
    if (it->first == handle) {
      names_.erase(it);
      break;
    }
  }
  const int result = inner().close(handle);
  // Any nonzero result counts as a failure here, not just a negative one, and a success leaves the
  // record as it is.
  if (result != 0) failed("close", name);
  return result;
}

int FailureTrackingPlatform::remove(const char* name) {
  return track(inner().remove(name), "remove", name);
}

int FailureTrackingPlatform::truncate(Handle handle) {
  return track(inner().truncate(handle), "empty", name_of(handle));
}

int FailureTrackingPlatform::flush_to_disk(Handle handle) {
  // The %s marks where the file goes, as this operation's words stand on both sides of it.
  return track(inner().flush_to_disk(handle), "flush %s to the disk",
               name_of(handle));
}

int FailureTrackingPlatform::flush_directory(const char* name) {
  return track(inner().flush_directory(name), "flush the directory entry of",
               name);
}

LockResult FailureTrackingPlatform::tracked_lock(LockResult result,
                                                 Handle handle) {
  if (result == LockResult::kTaken) {
    succeeded();
  } else {
    failed("lock", name_of(handle));
    // For a lock held elsewhere the fixed text replaces the system's reason. Any other result that
    // is not kTaken keeps the reason that failed took from inner().
    if (result == LockResult::kHeld) {
      failure_.reason = "another program holds its lock";
    }
  }
  return result;
}

LockResult FailureTrackingPlatform::lock(Handle handle) {
  return tracked_lock(inner().lock(handle), handle);
}

LockResult FailureTrackingPlatform::lock_window(Handle handle, WindowLock kind,
                                                bool wait) {
  return tracked_lock(inner().lock_window(handle, kind, wait), handle);
}

int FailureTrackingPlatform::unlock_window(Handle handle) {
  return track(inner().unlock_window(handle), "unlock", name_of(handle),
               false);
}

int FailureTrackingPlatform::identify(Handle handle, FileIdentity* identity) {
  return track(inner().identify(handle, identity), "examine", name_of(handle),
               false);
}

int FailureTrackingPlatform::identify_name(const char* name,
                                           FileIdentity* identity) {
  // The name comes from the caller, so no lookup in names_ is needed.
  return track(inner().identify_name(name, identity), "examine", name, false);
}

int FailureTrackingPlatform::set_permissions(Handle handle,
                                             uint32_t permissions) {
  return track(inner().set_permissions(handle, permissions),
               "set the permission bits of", name_of(handle));
}

int FailureTrackingPlatform::set_exact_permissions(Handle handle,
                                                   uint32_t permissions) {
  return track(inner().set_exact_permissions(handle, permissions),
               "set the permission bits of", name_of(handle));
}

// A failure names the file that was to get the new name, and the name.
int FailureTrackingPlatform::rename(const char* from, const char* to) {
  const std::string operation = "rename '" + inner().path_behind(from) + "' to";
  const int result = track(inner().rename(from, to), operation.c_str(), to);
  if (result == 0) {
    // Goes through all entries, since several handles may be open under one name. The names are
    // compared as text, so a handle opened under another spelling of the same file keeps its old
    // name. After a failed rename nothing changes.
    for (auto& [handle, name] : names_) {
      if (name == from) name = to;
    }
  }
  return result;
}

int FailureTrackingPlatform::link(const char* existing, const char* name) {
  // Built ahead of the call, as track needs it whatever the result; the record names the new link
  // and the operation text the existing file.
  const std::string operation =
      "link '" + inner().path_behind(existing) + "' to";
  return track(inner().link(existing, name), operation.c_str(), name);
}

uint8_t* FailureTrackingPlatform::allocate(int32_t bytes) {
  uint8_t* block = inner().allocate(bytes);
  if (block == nullptr) {
    // Fills the record directly instead of through failed, as no file is concerned and the reason
    // is a fixed text rather than the system's last error. Name and path stay empty.
    failed_ = true;
    failure_ = FailedOperation{"allocate " + std::to_string(bytes) +
                                   " bytes of memory",
                               "", "", "not enough memory", false};
  }
  // Both buffers are asked for before either is looked at: a success after
  // a failure does not clear it.
  return block;
}

}  // namespace dorvant
