// A platform whose files, signals and memory live in memory, for fuzzing whole runs without a
// disk. There is one drive, C: a name with "C:" in front and the bare name
// are the same file; any other drive letter does not exist. Reads and
// writes behave as PosixPlatform's do: a read delivers all it is asked for
// up to the end of the file, text mode applies the same rules. Every file
// is a regular file (there are no symbolic links); locks conflict between
// handles as flock's and open file description locks do, both kept for
// each file by its name; every file belongs to the user the program runs
// as. A hard link gives a file a second name with the same inode and
// bytes, but a later write under one name is not seen under the other.
//
// What is on the disk is kept apart from what the files hold now: a file's
// data is on the disk as it stood at its last flush_to_disk, and the
// directory (which files exist under which names) as it stood at the last
// flush_directory; a file that the test puts into files() is on the disk
// as it stands. lose_power() then leaves only what was on the disk: data
// written, a truncation, a creation, removal or rename that were not
// flushed are lost, unless the system had written them back.
#ifndef DORVANT_TESTS_SUPPORT_MEMORY_PLATFORM_H_
#define DORVANT_TESTS_SUPPORT_MEMORY_PLATFORM_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dorvant::testing {

// What the system had written back of the unflushed changes when the
// power failed: the directory's, and the data of the files named.
struct WrittenBack {
  bool directory = false;
  std::set<std::string> data;

  // "the directory KALDER.DIC", "nothing", for traces.
  std::string describe() const;
};

class MemoryPlatform : public FileSystem, public Signals, public Memory {
 public:
  // The files by their bare names ("KALDER.DIC"); a test fills and reads
  // this directly.
  std::map<std::string, std::string>& files() { return files_; }
  bool exists(const std::string& name) const { return files_.count(name) > 0; }
  std::string contents(const std::string& name) const;
  // Handles that are still open (a run must leave none).
  int open_handles() const;
  // Marks a file as changed, as a write by another program would.
  void touch(const std::string& name) { ++versions_[name]; }
  uint32_t permissions(const std::string& name) const;
  // The power fails: the files hold what was on the disk and what the
  // system had written back, every handle is gone and nothing is locked.
  void lose_power(const WrittenBack& written_back = {});
  // The files whose data has changed since it was last flushed.
  std::vector<std::string> unflushed_files();
  // Whether a file was created or removed since the directory was last
  // flushed.
  bool directory_unflushed();
  // Every combination of the unflushed changes that the system may have
  // written back by now: each file's data and the directory's changes,
  // kept or lost (1 when everything is on the disk).
  std::vector<WrittenBack> possible_write_backs();

  // Called when lock_window is to wait for a lock that another handle
  // holds, as another program would go on meanwhile: the hook may close
  // or unlock that handle. A conflict still there after it fails the wait
  // (error EDEADLK), since nothing else could end it.
  void on_window_wait(std::function<void()> hook) {
    window_wait_ = std::move(hook);
  }

  // A stop signal that arrives now: release_signals gives it while the
  // signals are held.
  void raise_signal(int number) { raised_signal_ = number; }

  void hold_signals() override { signals_held_ = true; }
  int release_signals() override;
  uint8_t* allocate(int32_t bytes) override;
  void release(uint8_t* block) override;

  Platform& platform() {
    if (!platform_.made) platform_.made.emplace(*this, *this, *this);
    return *platform_.made;
  }
  operator Platform&() { return platform(); }

 protected:
  // create_temporary names the file with the prefix and the first number
  // from 1 that no file has.
  DORVANT_FILE_CALLS(DORVANT_FILE_CALL_OVERRIDE)
  int do_last_error() const override { return error_; }
  // A file's path is its bare name; another drive than C has none.
  std::string do_path_behind(const char* name) override;

 private:
  static constexpr int kFirstHandle = 5;
  static constexpr int kSlots = 16;
  struct Slot {
    bool open = false;
    std::string name;
    int64_t position = 0;
    bool writing = false;
    bool text = false;
    bool text_ended = false;
    bool locked = false;
    bool reading = false;
    bool append = false;
    enum class Window { kNone, kShared, kExclusive } window = Window::kNone;
  };

  Slot* slot_of(Handle handle);
  // Whether another handle on slot's file holds the window lock in a way
  // that a lock of kind would conflict with.
  bool window_conflict(const Slot& slot, WindowLock kind) const;
  Handle take_slot(const std::string& name, bool writing, bool text,
                   bool reading);
  // The bare name of a file on drive C; false for another drive.
  bool name_of(const char* name, std::string* bare);
  // The bare names of two files, of which the first must exist.
  bool names_of(const char* existing, const char* name, std::string* old_name,
                std::string* new_name);
  void fill_identity(const std::string& bare, FileIdentity* identity);
  // The inode of an existing file. A file that the platform meets for the
  // first time was put there by the test: it is on the disk as it stands.
  uint64_t inode_of(const std::string& bare);
  void adopt_placed_files();
  // A new, empty file under name; not on the disk until flushed.
  void created(const std::string& bare);
  // The directory now: each file's name and inode.
  std::map<std::string, uint64_t> directory_now();

  std::map<std::string, std::string> files_;
  std::map<std::string, uint64_t> inodes_;
  std::map<std::string, int64_t> versions_;  // one more at each change
  std::map<std::string, uint32_t> modes_;
  std::map<uint64_t, std::string> flushed_data_;     // by inode
  std::map<std::string, uint64_t> flushed_names_;    // the directory
  uint64_t next_inode_ = 1;
  bool signals_held_ = false;
  int raised_signal_ = 0;
  std::function<void()> window_wait_;
  Slot slots_[kSlots];
  int error_ = 0;
  // The Platform on this one, made when first asked for: a copy of a
  // MemoryPlatform (the disk as it stood, for a test to go on from) makes
  // its own, never shares the one of the platform it was copied from.
  struct OwnPlatform {
    OwnPlatform() = default;
    OwnPlatform(const OwnPlatform&) {}
    OwnPlatform& operator=(const OwnPlatform&) { return *this; }
    std::optional<Platform> made;
  } platform_;
};

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_MEMORY_PLATFORM_H_
