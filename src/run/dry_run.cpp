#include "run/dry_run.h"

#include <cerrno>
#include <type_traits>

#include "dictionary/header_io.h"
#include "merge/merge_pass.h"
#include "run/failure_cause.h"
#include "run/record_messages.h"
#include "run/working_files.h"

namespace dorvant {
namespace {

// The platform of the dry run: reading passes on; the sink handle takes
// every write and keeps nothing; any other write, creation or removal is
// refused, so that nothing on the disk can change.
class ReadOnlyPlatform : public Platform {
 public:
  static constexpr Handle kSink = 32000;  // above every handle of a platform

  explicit ReadOnlyPlatform(Platform& inner) : inner_(inner) {}

  Handle open_read(const char* name, ReadMode mode) override {
    return inner_.open_read(name, mode);
  }
  Handle open_write(const char*) override { return refuse(); }
  int32_t read(Handle handle, uint8_t* buffer, uint16_t count) override {
    return inner_.read(handle, buffer, count);
  }
  int32_t write(Handle handle, const uint8_t*, uint16_t count) override {
    return handle == kSink ? count : refuse();
  }
  // Into the sink, the source only moves on, as far as it reaches.
  int32_t copy(Handle from, Handle to, int32_t count) override {
    if (to != kSink) return refuse();
    const int32_t position = inner_.seek(from, 0, SeekFrom::kCurrent);
    const int32_t end = inner_.size(from);
    if (position < 0 || end < 0) return -1;
    const int32_t moved = end - position < count ? end - position : count;
    if (moved <= 0) return 0;
    return inner_.seek(from, moved, SeekFrom::kCurrent) < 0 ? -1 : moved;
  }
  int32_t seek(Handle handle, int32_t offset, SeekFrom from) override {
    return handle == kSink ? refuse() : inner_.seek(handle, offset, from);
  }
  int32_t size(Handle handle) override {
    return handle == kSink ? refuse() : inner_.size(handle);
  }
  int close(Handle handle) override {
    return handle == kSink ? 0 : inner_.close(handle);
  }
  int remove(const char*) override { return refuse(); }
  int flush_to_disk(Handle handle) override {
    return handle == kSink ? 0 : refuse();
  }
  int flush_directory(const char*) override { return refuse(); }
  int last_error() const override { return refused_ ? EROFS : inner_.last_error(); }
  std::string error_text() const override {
    return refused_ ? "a dry run changes no file" : inner_.error_text();
  }
  std::string path_behind(const char* name) override {
    return inner_.path_behind(name);
  }
  uint8_t* allocate(uint16_t bytes) override { return inner_.allocate(bytes); }
  void release(uint8_t* block) override { inner_.release(block); }

 private:
  int refuse() {
    refused_ = true;
    return -1;
  }

  Platform& inner_;
  bool refused_ = false;
};

static_assert(sizeof(std::underlying_type_t<Disposition>) == 1);

// The real run's line for each record, and a count of each disposition.
class CountingReporter : public RecordReporter {
 public:
  explicit CountingReporter(Console& console) : lines_(console) {}

  void report(Disposition disposition, const char* word) override {
    lines_.report(disposition, word);
    ++counts_[static_cast<int>(disposition)];
  }
  int count(Disposition disposition) const {
    return counts_[static_cast<int>(disposition)];
  }

 private:
  ConsoleRecordReporter lines_;
  int counts_[256] = {};  // by the disposition's value, one byte
};

void say_summary(Console& console, const CountingReporter& counts) {
  say_number(console, "\n\nDry run: %d added", counts.count(Disposition::kAdded));
  say_number(console, ", %d deleted", counts.count(Disposition::kDeleted));
  say_number(console, ", %d already present",
             counts.count(Disposition::kAlreadyPresent));
  say_number(console, ", %d not in the dictionary,",
             counts.count(Disposition::kNotInDictionary));
  say_number(console, "\n    %d refused for a full block or dictionary",
             counts.count(Disposition::kBlockFullNotAdded) +
                 counts.count(Disposition::kBlockFullNotDeleted) +
                 counts.count(Disposition::kDictionaryFullNotAdded) +
                 counts.count(Disposition::kDictionaryFullNotDeleted));
  say_number(console, ", %d before the first block.",
             counts.count(Disposition::kBeforeFirstBlock));
  say(console, "\n    Nothing has been changed.");
}

[[noreturn]] void end_dry_run_with_fault(Run& run,
                                         const RebuildOutcome& outcome) {
  note_rebuild_failure(run, outcome);
  say(run.console,
      "\n\n*** The dry run stopped here: an update would fail at this point."
      "\n    Nothing has been changed.");
  end_program(9);
}

}  // namespace

void dry_run(Run& run) {
  say(run.console, "\n\nDry run: what the update would do.");
  ReadOnlyPlatform platform(run.platform);
  if (!read_header(platform, run.files.source, run.index)) {
    end_dry_run_with_fault(
        run, file_failure(FileOperation::kRead, RebuildFile::kSource));
  }
  CountingReporter reporter(run.console);
  MergeContext merge{platform,         run.files.source,   ReadOnlyPlatform::kSink,
                     run.block_buffer, run.output_buffer,  run.index,
                     run.words,        run.records,        run.merge,
                     reporter};
  const RebuildOutcome outcome = merge_pass(merge);
  if (!outcome.ok()) end_dry_run_with_fault(run, outcome);
  say_summary(run.console, reporter);
  close_working_files(run);
}

}  // namespace dorvant
