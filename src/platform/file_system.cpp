/*
 * Makes the do_ calls on names and turns each result into a Status, and for an open that succeeds
 * also into a File. Most opens run their do_ call as an argument of opened(), which judges the
 * handle; create_temporary does this itself, as its file's name is known only after the call.
 * Failures are built right after the call, while do_last_error() still tells of it. A File points
 * back to the file system that made it, which must therefore outlive it.
 */
#include "platform/file_system.h"

#include <cstring>

namespace dorvant {

std::string FileSystem::do_error_text() const {
  // strerror may reuse its buffer on a later call, so the text is copied into a string at once.
  return std::strerror(do_last_error());
}

Status FileSystem::failed(Operation operation, const std::string& name) {
  return Status::failed(*this, operation, name);
}

Status FileSystem::opened(Operation operation, Handle handle,
                          const char* name, File* file) {
  // A failure leaves *file as it was, even if open. On success the assignment closes what *file
  // held, but only after the new open has been made.
  if (handle < 0) return failed(operation, name);
  *file = File(*this, handle, name);
  return Status();
}

Status FileSystem::open_read(const char* name, ReadMode mode, File* file) {
  return opened(Operation::kOpenRead, do_open_read(name, mode), name, file);
}

Status FileSystem::open_write(const char* name, File* file) {
  return opened(Operation::kOpenWrite, do_open_write(name), name, file);
}

Status FileSystem::open_write_keep(const char* name, uint32_t permissions,
                                   FileKind* found, File* file) {
  // *found is filled in by the do_ call alone; opened() neither sees nor changes it.
  return opened(Operation::kOpenWriteKeep,
                do_open_write_keep(name, permissions, found), name, file);
}

Status FileSystem::open_update(const char* name, File* file) {
  return opened(Operation::kOpenUpdate, do_open_update(name), name, file);
}

Status FileSystem::open_read_no_follow(const char* name, FileKind* found,
                                       File* file) {
  return opened(Operation::kOpenReadNoFollow,
                do_open_read_no_follow(name, found), name, file);
}

Status FileSystem::open_append(const char* name, uint32_t permissions,
                               FileKind* found, File* file) {
  return opened(Operation::kOpenAppend,
                do_open_append(name, permissions, found), name, file);
}

Status FileSystem::create_temporary(const char* directory_and_prefix,
                                    File* file) {
  // Filled in by the call with the name it chose, then moved into the File.
  std::string name;
  const Handle handle = do_create_temporary(directory_and_prefix, &name);
  if (handle < 0) return failed(Operation::kCreateTemporary,
                                directory_and_prefix);
  *file = File(*this, handle, std::move(name));
  return Status();
}

Status FileSystem::remove(const char* name) {
  return do_remove(name) == 0 ? Status() : failed(Operation::kRemove, name);
}

Status FileSystem::rename(const char* from, const char* to) {
  if (do_rename(from, to) == 0) return Status();
  // Moving KALDER.NEW to KALDER.DIC, a failure is one on KALDER.DIC, with KALDER.NEW added as the
  // other file.
  Status status = failed(Operation::kRename, to);
  status.with_other(*this, from);
  return status;
}

Status FileSystem::link(const char* existing, const char* name) {
  if (do_link(existing, name) == 0) return Status();
  Status status = failed(Operation::kLink, name);
  status.with_other(*this, existing);
  return status;
}

Status FileSystem::read_link(const char* name, std::string* target) {
  return do_read_link(name, target) == 0 ? Status()
                                         : failed(Operation::kReadLink, name);
}

Status FileSystem::identify_name(const char* name, FileIdentity* identity) {
  // Shares kIdentify with File::identify, so the operation alone does not tell whether a name or a
  // handle was examined.
  return do_identify_name(name, identity) == 0
             ? Status()
             : failed(Operation::kIdentify, name);
}

Status FileSystem::flush_directory(const char* name) {
  return do_flush_directory(name) == 0
             ? Status()
             : failed(Operation::kFlushDirectory, name);
}

}  // namespace dorvant
