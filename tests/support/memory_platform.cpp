/*
 * Keeps a small disk in maps, so that a run can open, write, rename, lock and flush files, and
 * lose power, without a real one. A call that takes a name goes through name_of, which strips the
 * drive and first records files the test has placed as flushed; a call that takes a handle goes
 * through slot_of to an open slot, whose name leads to the bytes in files_. Beside these live
 * files stand the flushed bytes by inode and the flushed names, and lose_power rebuilds the live
 * files from those two. Failed file calls leave their reason in error_.
 */
#include "support/memory_platform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "platform/text_mode.h"

namespace dorvant::testing {

// A missing file and an empty one both give "" here; exists() tells them apart.
std::string MemoryPlatform::contents(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : it->second;
}

int MemoryPlatform::open_handles() const {
  int open = 0;
  for (const Slot& slot : slots_) open += slot.open ? 1 : 0;
  return open;
}

// A handle is kFirstHandle plus the slot's index, so 7 is slots_[2] and the valid range is 5 to
// 20. Anything outside it, or a closed slot, gives nullptr with EBADF already set, so callers need
// only return their failure value.
MemoryPlatform::Slot* MemoryPlatform::slot_of(Handle handle) {
  int index = handle - kFirstHandle;
  if (index < 0 || index >= kSlots || !slots_[index].open) {
    error_ = EBADF;
    return nullptr;
  }
  return &slots_[index];
}

// Takes the lowest free slot and fills it from a fresh Slot, so position, locks and flags of an
// earlier user never carry over. With all 16 open it fails with EMFILE. A handle given out is at
// least 5, which is why callers test for handle > 0.
Handle MemoryPlatform::take_slot(const std::string& name, bool writing,
                                 bool text, bool reading) {
  for (int i = 0; i < kSlots; ++i) {
    if (!slots_[i].open) {
      Slot slot;
      slot.open = true;
      slot.name = name;
      slot.writing = writing;
      slot.text = text;
      slot.reading = reading;
      slots_[i] = slot;
      return static_cast<Handle>(kFirstHandle + i);
    }
  }
  error_ = EMFILE;
  return -1;
}

// Numbers start at 1, so the 0 that the map makes for an unknown name means "not met yet". On that
// first meeting the file's present bytes and name are entered as flushed. Bytes that a test
// changes in files() after that count as unflushed.
uint64_t MemoryPlatform::inode_of(const std::string& bare) {
  uint64_t& inode = inodes_[bare];
  if (inode == 0) {
    inode = next_inode_++;
    auto file = files_.find(bare);
    if (file != files_.end()) {
      flushed_names_[bare] = inode;
      flushed_data_[inode] = file->second;
    }
  }
  return inode;
}

// Must run before an operation changes anything: a placed file first met after a truncation would
// have its empty state recorded as what the disk holds.
void MemoryPlatform::adopt_placed_files() {
  for (const auto& [name, data] : files_) inode_of(name);
}

// Goes by the names in files_, not inodes_, so a name without a file is left out. Adopting first
// makes sure that no inode in the result is 0.
std::map<std::string, uint64_t> MemoryPlatform::directory_now() {
  adopt_placed_files();
  std::map<std::string, uint64_t> directory;
  for (const auto& [name, data] : files_) directory[name] = inodes_[name];
  return directory;
}

// "C:KALDER.DIC" and "c:KALDER.DIC" both give "KALDER.DIC"; the case of the rest is kept. Another
// drive, and a name with nothing after the drive such as "C:", fail with ENOENT.
bool MemoryPlatform::name_of(const char* name, std::string* bare) {
  adopt_placed_files();
  if (name[0] != '\0' && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') {
      error_ = ENOENT;
      return false;
    }
    name += 2;
  }
  *bare = name;
  if (bare->empty()) {
    error_ = ENOENT;
    return false;
  }
  return true;
}

std::string MemoryPlatform::do_path_behind(const char* name) {
  const int error = error_;  // naming a file is no failed operation
  std::string bare;
  if (!name_of(name, &bare)) bare.clear();
  error_ = error;
  return bare;
}

Handle MemoryPlatform::do_open_read(const char* name, ReadMode mode) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  if (!exists(bare)) {
    error_ = ENOENT;
    return -1;
  }
  return take_slot(bare, false, mode == ReadMode::kText, true);
}

Handle MemoryPlatform::do_open_update(const char* name) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  if (!exists(bare)) {
    error_ = ENOENT;
    return -1;
  }
  // Only the owner's write bit counts: the run is the file's owner here.
  if ((permissions(bare) & 0200) == 0) {
    error_ = EACCES;
    return -1;
  }
  return take_slot(bare, true, false, true);
}

Handle MemoryPlatform::do_open_read_no_follow(const char* name,
                                           FileKind* found) {
  *found = FileKind::kNone;
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  if (!exists(bare)) {
    error_ = ENOENT;
    return -1;
  }
  *found = FileKind::kRegular;
  return take_slot(bare, false, false, true);
}

// The slot is taken first, so that running out of handles leaves the file as it was. An existing
// file keeps its inode and mode, and with the inode its flushed bytes: until the next flush a
// power loss can bring back what was cleared here.
Handle MemoryPlatform::do_open_write(const char* name) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  Handle handle = take_slot(bare, true, false, false);
  if (handle > 0) {
    if (!exists(bare)) created(bare);
    files_[bare].clear();
    touch(bare);
  }
  return handle;
}

// Opens at position 0 without clearing the file. The permissions apply only to a file made here;
// an existing one keeps its own.
Handle MemoryPlatform::do_open_write_keep(const char* name, uint32_t permissions,
                                       FileKind* found) {
  *found = FileKind::kNone;
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  Handle handle = take_slot(bare, true, false, false);
  // This test must come before the creation below: created() makes the name exist, and asked
  // afterwards a new file would be reported as kRegular.
  if (handle > 0 && exists(bare)) *found = FileKind::kRegular;
  if (handle > 0 && !exists(bare)) {
    created(bare);
    modes_[bare] = permissions & 0777;
    touch(bare);
  }
  return handle;
}

Handle MemoryPlatform::do_open_append(const char* name, uint32_t permissions,
                                   FileKind* found) {
  const Handle handle = do_open_write_keep(name, permissions, found);
  // do_write looks at this flag on each write; the position is not moved here.
  if (handle > 0) slots_[handle - kFirstHandle].append = true;
  return handle;
}

// The name handed back keeps the caller's drive: for "C:TMP" with TMP1 taken, the file is TMP2 and
// the name "C:TMP2". On failure the name is left untouched.
Handle MemoryPlatform::do_create_temporary(const char* directory_and_prefix,
                                        std::string* name) {
  std::string prefix;
  if (!name_of(directory_and_prefix, &prefix)) return -1;
  int n = 1;
  while (exists(prefix + std::to_string(n))) ++n;
  const std::string bare = prefix + std::to_string(n);
  Handle handle = take_slot(bare, true, false, false);
  if (handle > 0) {
    created(bare);
    touch(bare);
    modes_[bare] = 0600;
    *name = directory_and_prefix + std::to_string(n);
  }
  return handle;
}

int32_t MemoryPlatform::do_read(Handle handle, uint8_t* buffer, uint16_t count) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!slot->reading) {
    error_ = EBADF;
    return -1;
  }
  if (slot->text_ended) return 0;
  const std::string& file = files_[slot->name];
  int64_t left = static_cast<int64_t>(file.size()) - slot->position;
  // With 10 bytes in the file, position 8 and count 5, left is 2 and so raw is 2. A position at or
  // past the end gives 0.
  uint16_t raw = left <= 0 ? 0 : left < count ? static_cast<uint16_t>(left)
                                              : count;
  if (raw > 0) std::memcpy(buffer, file.data() + slot->position, raw);
  // Moves by the bytes taken from the file, not by the length after text conversion, so the next
  // read goes on just behind them.
  slot->position += raw;
  if (!slot->text || raw == 0) return raw;
  TextModeResult result = apply_text_mode(buffer, raw);
  // Once the conversion reports an end, later reads on this handle give 0 though bytes may remain
  // in the file.
  if (result.ended) slot->text_ended = true;
  return result.length;
}

int32_t MemoryPlatform::do_write(Handle handle, const uint8_t* data,
                              uint16_t count) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!slot->writing) {
    error_ = EBADF;
    return -1;
  }
  std::string& file = files_[slot->name];
  // Done at each write, so an append lands at the end even after a seek or after the file grew
  // through another handle.
  if (slot->append) slot->position = static_cast<int64_t>(file.size());
  const size_t end = static_cast<size_t>(slot->position) + count;
  // Writing past the end fills the gap with zeros: 2 bytes at position 5 of a 3-byte file make it
  // 7 long, with bytes 3 and 4 zero.
  if (file.size() < end) file.resize(end, '\0');
  std::memcpy(file.data() + slot->position, data, count);
  slot->position = static_cast<int64_t>(end);
  touch(slot->name);
  return count;
}

// Copies from one handle's position to the other's and moves both. The result may be less than
// count: at position 90 of 100 bytes, a count of 64 copies 10, and at the end 0. A text-mode
// source is refused with EBADF, since the bytes are copied unconverted.
int32_t MemoryPlatform::do_copy(Handle from, Handle to, int32_t count) {
  Slot* source = slot_of(from);
  if (source == nullptr) return -1;
  Slot* target = slot_of(to);
  if (target == nullptr) return -1;
  if (!source->reading || source->text || !target->writing) {
    error_ = EBADF;
    return -1;
  }
  const std::string& in = files_[source->name];
  const int64_t left = static_cast<int64_t>(in.size()) - source->position;
  const int64_t n = left <= 0 ? 0 : left < count ? left : count;
  if (n <= 0) return 0;
  // The piece is taken aside first, so that a file copied onto itself
  // is read before it is written.
  const std::string piece = in.substr(static_cast<size_t>(source->position),
                                      static_cast<size_t>(n));
  std::string& out = files_[target->name];
  const size_t end = static_cast<size_t>(target->position + n);
  if (out.size() < end) out.resize(end, '\0');
  std::memcpy(out.data() + target->position, piece.data(), piece.size());
  source->position += n;
  target->position = static_cast<int64_t>(end);
  touch(target->name);  // a copy changes its target as a write does
  return static_cast<int32_t>(n);
}

int32_t MemoryPlatform::do_seek(Handle handle, int32_t offset, SeekFrom from) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  int64_t base = from == SeekFrom::kStart     ? 0
                 : from == SeekFrom::kCurrent ? slot->position
                                              : static_cast<int64_t>(
                                                    files_[slot->name].size());
  // Added in 64 bits, so the sum cannot overflow before the range check. In a 100-byte file, -10
  // from the end gives 90 and -101 fails with EINVAL, leaving the position alone. Going past the
  // end is allowed; do_write fills the gap.
  int64_t position = base + offset;
  if (position < 0 || position > INT32_MAX) {
    error_ = EINVAL;
    return -1;
  }
  slot->position = position;
  return static_cast<int32_t>(position);
}

int32_t MemoryPlatform::do_size(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  return static_cast<int32_t>(files_[slot->name].size());
}

// Clearing the whole slot also drops both kinds of lock, and the same handle number may be given
// out by the next open.
int MemoryPlatform::do_close(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  *slot = Slot{};
  return 0;
}

// Only the live maps forget the file. Its name stays in flushed_names_ and its bytes in
// flushed_data_, so a power loss before the directory is flushed brings it back.
int MemoryPlatform::do_remove(const char* name) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  if (files_.erase(bare) == 0) {
    error_ = ENOENT;
    return -1;
  }
  inodes_.erase(bare);  // a file made later under the name is another
  modes_.erase(bare);
  return 0;
}

int MemoryPlatform::do_truncate(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  if (!slot->writing) {
    error_ = EBADF;
    return -1;
  }
  files_[slot->name].clear();
  slot->position = 0;
  touch(slot->name);
  return 0;
}

// Makes the data durable, not the name: a new file flushed only here is still gone after a power
// loss unless the directory was flushed or written back.
int MemoryPlatform::do_flush_to_disk(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  flushed_data_[inode_of(slot->name)] = files_[slot->name];
  return 0;
}

int MemoryPlatform::do_start_write_back(Handle handle) {
  // Makes nothing durable: a power loss may already keep or lose any
  // unflushed change (possible_write_backs), written back or not.
  return slot_of(handle) == nullptr ? -1 : 0;
}

int MemoryPlatform::do_flush_directory(const char* name) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  if (!exists(bare)) {
    error_ = ENOENT;
    return -1;
  }
  // One directory holds every file: its flush makes every name durable.
  flushed_names_ = directory_now();
  return 0;
}

// Setting the inode here keeps inode_of from taking the file for one the test placed, already on
// the disk. The number is always a new one, so the flushed bytes of an earlier file of that name
// stay apart under the old inode.
void MemoryPlatform::created(const std::string& bare) {
  const uint64_t inode = next_inode_++;
  inodes_[bare] = inode;
  files_[bare];
  flushed_data_[inode];  // what a new file holds on the disk until flushed
}

std::vector<WrittenBack> MemoryPlatform::possible_write_backs() {
  const std::vector<std::string> unflushed = unflushed_files();
  const bool directory = directory_unflushed();
  const size_t parts = unflushed.size() + (directory ? 1 : 0);
  std::vector<WrittenBack> all;
  // The bits of kept choose what survives: bit f stands for unflushed[f], the bit after the last
  // file for the directory. With two files and the directory there are 8 cases, and kept = 5
  // (binary 101) keeps the first file and the directory. Each further unflushed file doubles the
  // number.
  for (size_t kept = 0; kept < (size_t{1} << parts); ++kept) {
    WrittenBack written_back;
    for (size_t f = 0; f < unflushed.size(); ++f) {
      if ((kept >> f) & 1) written_back.data.insert(unflushed[f]);
    }
    written_back.directory = directory && ((kept >> unflushed.size()) & 1);
    all.push_back(std::move(written_back));
  }
  return all;
}

std::string WrittenBack::describe() const {
  std::string text = directory ? " the directory" : "";
  for (const std::string& name : data) text += " " + name;
  return text.empty() ? "nothing" : text.substr(1);
}

// Compares bytes, so a file rewritten with what it already held is not listed. Nor is a new file
// that is still empty; that one shows in directory_unflushed.
std::vector<std::string> MemoryPlatform::unflushed_files() {
  std::vector<std::string> names;
  for (const auto& [name, inode] : directory_now()) {
    if (flushed_data_[inode] != files_[name]) names.push_back(name);
  }
  return names;
}

// Inodes are compared as well as names, so a file removed and made again under its old name counts
// as a change, and so does a rename.
bool MemoryPlatform::directory_unflushed() {
  return directory_now() != flushed_names_;
}

// Works out names and data before clearing the live files. Say TMP1 was written, flushed and
// renamed over KALDER.DIC without a directory flush: flushed_names_ still gives KALDER.DIC its old
// inode, so the old bytes return. Had the directory been written back, the name would lead to the
// new inode and the new bytes.
void MemoryPlatform::lose_power(const WrittenBack& written_back) {
  const std::map<std::string, uint64_t> now = directory_now();
  std::map<uint64_t, std::string> data = flushed_data_;
  for (const std::string& name : written_back.data) {
    auto it = now.find(name);
    if (it != now.end()) data[it->second] = files_[name];
  }
  const std::map<std::string, uint64_t> directory =
      written_back.directory ? now : flushed_names_;
  files_.clear();
  inodes_ = directory;
  for (const auto& [name, inode] : directory) {
    files_[name] = data[inode];
    touch(name);
  }
  // What was written back is on the disk now.
  flushed_names_ = directory;
  for (const auto& [name, inode] : directory) {
    flushed_data_[inode] = files_[name];
  }
  // Modes have no flushed copy: a file that is still there keeps its present mode, and the modes
  // of vanished names are dropped.
  for (auto it = modes_.begin(); it != modes_.end();) {
    it = files_.count(it->first) != 0 ? std::next(it) : modes_.erase(it);
  }
  for (Slot& slot : slots_) slot = Slot{};
  signals_held_ = false;
  raised_signal_ = 0;
}

// Files that were given no mode, such as those a test places, count as 0644.
uint32_t MemoryPlatform::permissions(const std::string& name) const {
  auto it = modes_.find(name);
  return it == modes_.end() ? 0644 : it->second;
}

// Only another handle on the same file conflicts; locking again through the same handle succeeds.
// The lock lasts until the slot is cleared, by a close or a power loss.
LockResult MemoryPlatform::do_lock(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return LockResult::kFailed;
  for (const Slot& other : slots_) {
    if (&other != slot && other.open && other.locked &&
        other.name == slot->name) {
      error_ = EWOULDBLOCK;
      return LockResult::kHeld;
    }
  }
  slot->locked = true;
  return LockResult::kTaken;
}

// Shared locks go together; an exclusive one on either side conflicts.
bool MemoryPlatform::window_conflict(const Slot& slot, WindowLock kind) const {
  for (const Slot& other : slots_) {
    if (&other == &slot || !other.open || other.name != slot.name) continue;
    if (other.window == Slot::Window::kExclusive ||
        (other.window == Slot::Window::kShared &&
         kind == WindowLock::kExclusive)) {
      return true;
    }
  }
  return false;
}

LockResult MemoryPlatform::do_lock_window(Handle handle, WindowLock kind,
                                       bool wait) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return LockResult::kFailed;
  // As the system: reading under a shared lock, writing under an
  // exclusive one.
  if ((kind == WindowLock::kExclusive) != slot->writing) {
    error_ = EBADF;
    return LockResult::kFailed;
  }
  if (window_conflict(*slot, kind)) {
    if (!wait) {
      error_ = EAGAIN;
      return LockResult::kHeld;
    }
    if (window_wait_) window_wait_();
    // The hook may have closed this handle too, which clears its slot, so it is looked up again
    // before use.
    slot = slot_of(handle);
    if (slot == nullptr) return LockResult::kFailed;
    if (window_conflict(*slot, kind)) {
      error_ = EDEADLK;
      return LockResult::kFailed;
    }
  }
  slot->window = kind == WindowLock::kShared ? Slot::Window::kShared
                                             : Slot::Window::kExclusive;
  return LockResult::kTaken;
}

int MemoryPlatform::do_unlock_window(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  slot->window = Slot::Window::kNone;
  return 0;
}

// modified_ns is the file's change count from touch(), not a time: it serves to tell whether
// something changed. The names field counts the existing names with this inode, so it is 2 after
// one do_link.
void MemoryPlatform::fill_identity(const std::string& bare,
                                   FileIdentity* identity) {
  identity->device = 1;
  identity->inode = inode_of(bare);
  identity->size = static_cast<int64_t>(files_[bare].size());
  identity->modified_ns = versions_[bare];
  identity->permissions = permissions(bare);
  const uint64_t inode = identity->inode;
  identity->names = 0;
  for (const auto& [other, other_inode] : inodes_) {
    if (other_inode == inode && exists(other)) ++identity->names;
  }
}

int MemoryPlatform::do_identify(Handle handle, FileIdentity* identity) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  fill_identity(slot->name, identity);
  return 0;
}

int MemoryPlatform::do_identify_name(const char* name, FileIdentity* identity) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  if (!exists(bare)) {
    error_ = ENOENT;
    return -1;
  }
  fill_identity(bare, identity);
  return 0;
}

int MemoryPlatform::do_set_permissions(Handle handle, uint32_t permissions) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  // Keeps only the nine read, write and execute bits: 04755 becomes 0755. do_set_exact_permissions
  // keeps 04755 whole.
  modes_[slot->name] = permissions & 0777;
  return 0;
}

int MemoryPlatform::do_set_exact_permissions(Handle handle,
                                          uint32_t permissions) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return -1;
  modes_[slot->name] = permissions & 07777;
  return 0;
}

bool MemoryPlatform::names_of(const char* existing, const char* name,
                              std::string* old_name, std::string* new_name) {
  if (!name_of(existing, old_name) || !name_of(name, new_name)) return false;
  if (!exists(*old_name)) {
    error_ = ENOENT;
    return false;
  }
  return true;
}

int MemoryPlatform::do_rename(const char* from, const char* to) {
  std::string old_name;
  std::string new_name;
  if (!names_of(from, to, &old_name, &new_name)) return -1;
  // Without this return, the erasures below would delete the file just renamed to itself.
  if (old_name == new_name) return 0;
  files_[new_name] = std::move(files_[old_name]);
  // The inode moves along with the name, so the flushed bytes, kept by inode, still belong to the
  // file.
  inodes_[new_name] = inodes_[old_name];
  modes_[new_name] = permissions(old_name);
  files_.erase(old_name);
  inodes_.erase(old_name);
  modes_.erase(old_name);
  // An open handle stays with its file.
  for (Slot& slot : slots_) {
    if (slot.open && slot.name == old_name) slot.name = new_name;
  }
  touch(new_name);
  return 0;
}

// Unlike a rename, this refuses a name already in use. The new name shares the inode, and so the
// flushed data, but is itself on the disk only after a directory flush or write-back.
int MemoryPlatform::do_link(const char* existing, const char* name) {
  std::string old_name;
  std::string new_name;
  if (!names_of(existing, name, &old_name, &new_name)) return -1;
  if (exists(new_name)) {
    error_ = EEXIST;
    return -1;
  }
  files_[new_name] = files_[old_name];
  inodes_[new_name] = inodes_[old_name];
  modes_[new_name] = permissions(old_name);
  return 0;
}

// Always fails, as readlink does on what is no link: EINVAL for an existing file, ENOENT for none.
int MemoryPlatform::do_read_link(const char* name, std::string*) {
  std::string bare;
  if (!name_of(name, &bare)) return -1;
  error_ = exists(bare) ? EINVAL : ENOENT;
  return -1;
}

// Gives a raised signal once and then forgets it; 0 means none came. When signals are not held it
// gives 0 and leaves a raised one for the next hold.
int MemoryPlatform::release_signals() {
  if (!signals_held_) return 0;
  signals_held_ = false;
  const int raised = raised_signal_;
  raised_signal_ = 0;
  return raised;
}

// The nothrow form makes a failed allocation come back as nullptr, the same answer as for a size
// of 0 or less, instead of an exception.
uint8_t* MemoryPlatform::allocate(int32_t bytes) {
  if (bytes <= 0) return nullptr;
  return new (std::nothrow) uint8_t[bytes];
}

void MemoryPlatform::release(uint8_t* block) { delete[] block; }

}  // namespace dorvant::testing
