// A whole update killed at each of its file operations in turn: the run
// works in a child process that a SIGKILL stops right before operation k.
// Whatever the moment, the user is left with the old dictionary, the whole
// new one, or a backup that is a whole copy of the old one and was on the
// disk before KALDER.DIC was first emptied. The same run on files in
// memory loses the power before each operation: only what was flushed is
// left, with any part of the rest that the system may have written back,
// and the same holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>

#include "dictionary/header_io.h"
#include "merge/dictionary_image.h"
#include "platform/posix_platform.h"
#include "run/run.h"
#include "support/child_run.h"
#include "support/fault_sweep_setup.h"
#include "support/memory_platform.h"
#include "support/power_loss.h"
#include "support/run_texts.h"
#include "support/script_console.h"

namespace dorvant::testing {
namespace {

// Runs the update in a child process, killed right before operation k.
ChildRunEnd run_until_killed(const TempDir& dir, const SweepInput& input,
                             int k) {
  dir.write("KALDER.DIC", input.dictionary);
  dir.write("KALDER.ADD", input.list);
  ChildRun child({dir.path(), DriveMap{}, kSweepAnswers, [k](int operation, Op) {
                    if (operation == k) ::kill(::getpid(), SIGKILL);
                  }});
  return child.wait();
}

// Where the clean run makes its files safe, from its own record.
struct Milestones {
  int emptied = -1;  // the truncating open of KALDER.DIC
  int erased = -1;   // the removal of KALDER.ADD
};

Milestones milestones_of(const std::vector<OpRecord>& log) {
  return Milestones{find_op(log, Op::kTruncate, "KALDER.DIC"),
                    find_op(log, Op::kRemove, "KALDER.ADD")};
}

// What the user must be left with when the run stopped after the operation
// at position last_done of the clean run's log (-1: before any).
void expect_whole_dictionary_left(const SweepInput& input,
                                  const std::string& new_dictionary,
                                  const Milestones& at, int last_done,
                                  const SweepOutcome& after) {
  const bool old = after.dictionary == input.dictionary;
  const bool whole_new = after.dictionary == new_dictionary;
  if (!old && !whole_new) {
    EXPECT_TRUE(after.backup == input.dictionary)
        << "KALDER.DIC is damaged and VESKOR.BAK is not the old dictionary";
    EXPECT_GE(last_done, at.emptied);
  }
  if (!after.list_kept) {
    EXPECT_GE(last_done, at.erased) << "the list went before its erasure";
    EXPECT_TRUE(whole_new);
  } else {
    EXPECT_TRUE(after.list == input.list);
  }
}

// The next run over a damaged KALDER.DIC changes nothing and names the
// backup as the way back; the backup it names is the old dictionary.
void expect_next_run_points_to_the_backup(
    Platform& platform, const std::string& old_dictionary,
    const std::function<std::string()>& backup) {
  ScriptConsole console(kSweepAnswers);
  EXPECT_EQ(run_update(platform, console), 1) << console.output();
  EXPECT_TRUE(contains(console.output(),
                       "\n    VESKOR.BAK holds a backup with a sound header: "
                       "copy it to KALDER.DIC to restore the dictionary."))
      << console.output();
  EXPECT_TRUE(backup() == old_dictionary)
      << "the backup that the next run names is not the old dictionary";
}

// Whether the last block of a dictionary lies across a boundary of the
// pieces in which an image is written from its first byte: a run cut
// short between those writes leaves the block shortened.
bool last_block_spans_writes(const std::string& dictionary) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(dictionary.data());
  BlockIndex index;
  if (decode_header_part(bytes, dictionary.size(), index) != HeaderRead::kWhole ||
      index.block_count < 1) {
    return false;
  }
  int32_t starts[kMaxBlocks];
  block_starts(index, starts);
  const int32_t last = starts[index.block_count - 1];
  const int32_t end = static_cast<int32_t>(dictionary.size());
  return last / kImageWrite != (end - 1) / kImageWrite;
}

class CrashSweep : public ::testing::TestWithParam<SweepKind> {
 protected:
  void SetUp() override { ASSERT_EQ(sweep_input(GetParam()).problem, ""); }
  // The new dictionary of a clean run has the shape that its kind is for.
  void expect_shape(const std::string& new_dictionary) const {
    if (GetParam() == SweepKind::kLastBlockSpansWrites) {
      ASSERT_TRUE(last_block_spans_writes(new_dictionary));
    }
  }
};

TEST_P(CrashSweep, KilledAtAnyOperationTheUserKeepsAWholeDictionary) {
  const SweepInput& input = sweep_input(GetParam());
  TempDir clean_dir;
  const SweepOutcome clean = run_sweep_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0) << clean.output;
  EXPECT_EQ(clean.problems, std::vector<std::string>{});
  expect_shape(clean.dictionary);
  const std::vector<OpRecord>& log = clean.log;
  const int operations = static_cast<int>(log.size());

  // The order that makes a crash safe, from the run's own record: the new
  // backup's creation under a name of its own, its last write, its flush,
  // its rename to VESKOR.BAK and the flush of that directory entry, then
  // the emptying of KALDER.DIC; the new dictionary is flushed after its
  // last write and before the list can be erased.
  const Milestones at = milestones_of(log);
  const int emptied = at.emptied;
  // Bytes reach a file by writes and copies.
  const auto last_written = [&log](const std::string& name, int end) {
    return std::max(find_last_op(log, Op::kWrite, name, end),
                    find_last_op(log, Op::kCopy, name, end));
  };
  const int backup_written = last_written(kNewBackup, emptied);
  const int backup_flushed = find_last_op(log, Op::kFlush, kNewBackup, emptied);
  const int renamed = find_last_op(log, Op::kRename, "C:VESKOR.BAK", emptied);
  const int entry_flushed =
      find_last_op(log, Op::kFlushDirectory, "C:VESKOR.BAK", emptied);
  const int backup_created = find_op(log, Op::kCreateTemporary, kNewBackup);
  ASSERT_GE(backup_created, 0);
  EXPECT_GT(backup_written, backup_created);
  EXPECT_LT(backup_written, backup_flushed);
  EXPECT_LT(backup_flushed, renamed);
  EXPECT_LT(renamed, entry_flushed);
  const int erased = at.erased;
  ASSERT_GT(erased, emptied);
  const int new_written = last_written("KALDER.DIC", erased);
  const int new_flushed = find_last_op(log, Op::kFlush, "KALDER.DIC", erased);
  EXPECT_LT(new_written, new_flushed);

  int kills = 0;
  int damaged = 0;
  for (int k = 1; k <= operations + 1; ++k) {
    SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                 std::to_string(operations) +
                 (k <= operations ? std::string(": ") + op_name(log[k - 1].op) +
                                        " " + log[k - 1].name
                                  : std::string(": not killed")));
    TempDir dir;
    const ChildRunEnd killed = run_until_killed(dir, input, k);
    SweepOutcome after;
    collect_files(dir, after);
    if (k <= operations) {
      ASSERT_EQ(killed.signal, SIGKILL);
      ++kills;
    } else {
      // The same run, not killed, must do what the clean run did.
      ASSERT_EQ(killed.code, 0);
      EXPECT_TRUE(after.dictionary == clean.dictionary);
    }
    // Operations 1 to k - 1 ran (positions 0 to k - 2 of the log).
    expect_whole_dictionary_left(input, clean.dictionary, at, k - 2, after);
    if (after.dictionary != input.dictionary &&
        after.dictionary != clean.dictionary) {
      ++damaged;
      PosixPlatform posix(DriveMap{}, dir.path());
      expect_next_run_points_to_the_backup(
          posix, input.dictionary, [&dir] { return dir.read("VESKOR.BAK"); });
    }
  }
  std::cout << "crash sweep: " << kills << " runs killed, one at each of "
            << operations << " operations, " << damaged
            << " with KALDER.DIC damaged\n";
  RecordProperty("kills", kills);
}

// Before each operation of the run, and once after its end, the power
// fails. What was not flushed is lost, or any part of it survives, as the
// system may have written it back: each file's unflushed data and the
// directory's unflushed changes (the backup's creation, the list's
// removal) are dropped or kept in every combination.
// Over no backup, and over an older one, longer than the dictionary, which
// the new backup replaces whole by its rename.
TEST_P(CrashSweep, PowerLostAtAnyOperationTheUserKeepsAWholeDictionary) {
  const SweepInput& input = sweep_input(GetParam());
  for (const std::string& older_backup :
       {std::string(), input.dictionary + "and an older tail"}) {
    SCOPED_TRACE(older_backup.empty() ? "no older backup" : "an older backup");
    TempDir clean_dir;
    if (!older_backup.empty()) clean_dir.write("VESKOR.BAK", older_backup);
    const SweepOutcome clean =
        run_sweep_case(clean_dir, input, 0, Fault::kNone);
    ASSERT_EQ(clean.code, 0) << clean.output;
    EXPECT_EQ(clean.problems, std::vector<std::string>{});
    expect_shape(clean.dictionary);
    const Milestones at = milestones_of(clean.log);
    const int operations = static_cast<int>(clean.log.size());

    MemoryPlatform memory;
    if (!older_backup.empty()) memory.files()["VESKOR.BAK"] = older_backup;
    int losses = 0;
    int damaged = 0;  // states that only the backup can repair
    int most_states = 0;
    const auto lose_power_now = [&](int k) {
      const std::string when =
          "power lost before operation " + std::to_string(k) + " of " +
          std::to_string(operations) +
          (k <= operations ? std::string(": ") + op_name(clean.log[k - 1].op) +
                                 " " + clean.log[k - 1].name
                           : std::string(": after the run"));
      const int states = lose_power_every_way(
          memory, when, [&](MemoryPlatform& after, const WrittenBack&) {
            SweepOutcome files;
            collect_files(after, files);
            if (k > operations) {
              // The run said it was done: the new dictionary is on the disk.
              EXPECT_TRUE(files.dictionary == clean.dictionary);
            }
            expect_whole_dictionary_left(input, clean.dictionary, at, k - 2,
                                         files);
            if (files.dictionary != input.dictionary &&
                files.dictionary != clean.dictionary) {
              ++damaged;
              expect_next_run_points_to_the_backup(
                  after, input.dictionary,
                  [&after] { return after.contents("VESKOR.BAK"); });
            }
          });
      losses += states;
      most_states = std::max(most_states, states);
    };
    const SweepOutcome run = run_sweep_case_in_memory(
        memory, input, 0, Fault::kNone, [&](int k, Op) { lose_power_now(k); });
    ASSERT_EQ(run.code, 0) << run.output;
    // The crash points are those of the run on real files.
    ASSERT_EQ(run.log.size(), clean.log.size());
    for (int i = 0; i < operations; ++i) {
      ASSERT_TRUE(run.log[i].op == clean.log[i].op &&
                  run.log[i].name == clean.log[i].name)
          << "operation " << i + 1;
    }
    lose_power_now(operations + 1);
    std::cout << "power-loss sweep"
              << (older_backup.empty() ? "" : " over an older backup") << ": "
              << operations + 1 << " points, " << losses
              << " states after a power loss, " << damaged
              << " of them with KALDER.DIC damaged, at most " << most_states
              << " at one point\n";
    if (older_backup.empty()) {
      RecordProperty("power_losses", losses);
      RecordProperty("damaged", damaged);
    }
  }
}

// Killed before each operation with its transcript going to a file through
// the program's own console, which holds output back, and the questions
// answered by options, so that no question writes it out: the file shows
// how far the run came. It is always the start of the clean run's
// transcript; from the backup's flush on it shows the backup being made,
// and from the emptying of KALDER.DIC on every record message.
TEST_P(CrashSweep, KilledAtAnyOperationTheTranscriptShowsHowFarItCame) {
  const SweepInput& input = sweep_input(GetParam());
  RunOptions options;
  options.drive = 'C';
  options.erase = 'Y';
  const auto run = [&](const TempDir& dir, int k) {
    dir.write("KALDER.DIC", input.dictionary);
    dir.write("KALDER.ADD", input.list);
    const ChildRunRequest request{
        dir.path(), DriveMap{}, "", [k](int operation, Op) {
          if (operation == k) ::kill(::getpid(), SIGKILL);
        }};
    return ChildRun(request, options).wait();
  };
  TempDir clean_dir;
  const SweepOutcome clean = run_sweep_case(clean_dir, input, 0, Fault::kNone);
  ASSERT_EQ(clean.code, 0);
  const std::vector<OpRecord>& log = clean.log;
  const int operations = static_cast<int>(log.size());
  TempDir whole_dir;
  const ChildRunEnd whole = run(whole_dir, operations + 1);
  ASSERT_EQ(whole.code, 0) << whole.out;
  const std::string& transcript = whole.out;
  const std::string creating = "\n\nCreating VESKOR.BAK .....";
  const size_t records_end = transcript.find(kSuccess);
  ASSERT_NE(records_end, std::string::npos);
  const int backup_flush = find_op(log, Op::kFlush, kNewBackup);
  const int emptied = find_op(log, Op::kTruncate, "KALDER.DIC");
  ASSERT_GT(backup_flush, 0);
  ASSERT_GT(emptied, backup_flush);
  for (int k = 1; k <= operations; ++k) {
    const int at = k - 1;
    SCOPED_TRACE("killed before operation " + std::to_string(k) + ": " +
                 op_name(log[at].op) + " " + log[at].name);
    TempDir dir;
    const ChildRunEnd killed = run(dir, k);
    ASSERT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(transcript.compare(0, killed.out.size(), killed.out), 0)
        << killed.out;
    if (at >= backup_flush) {
      EXPECT_TRUE(contains(killed.out, creating)) << killed.out;
    }
    if (at >= emptied) {
      EXPECT_GE(killed.out.size(), records_end) << killed.out;
    }
  }
}

// A KALDER.DIC that a cut-short restore left neither the old one nor the
// backup: the next run names the backup, which a restore again puts back.
void expect_restore_again_mends(Platform& platform,
                                const RestoreInput& input,
                                const std::function<std::string()>& dictionary) {
  expect_next_run_points_to_the_backup(platform, input.backup, [&] {
    return input.backup;  // unchanged: checked by the caller
  });
  RunOptions restore;
  restore.restore = true;
  restore.drive = 'C';
  ScriptConsole console;
  EXPECT_EQ(run_update(platform, console, restore), 0) << console.output();
  EXPECT_TRUE(dictionary() == input.backup);
}

// The restore killed right before each of its operations, and the power
// lost before each of them on files in memory: the backup is never
// touched, and KALDER.DIC is the old one or the backup, except from the
// moment the restore emptied (or made) it; then the next run names the
// backup and a restore again mends it.
TEST_P(CrashSweep, RestoreCutShortAnywhereLeavesTheBackupToRestoreAgain) {
  const SweepInput& sweep = sweep_input(GetParam());
  for (RestoreStart start :
       {RestoreStart::kDamaged, RestoreStart::kMissing}) {
    SCOPED_TRACE(restore_start_name(start));
    const RestoreInput input = restore_input(sweep, start);
    TempDir clean_dir;
    const SweepOutcome clean = run_restore_case(clean_dir, input, 0, Fault::kNone);
    ASSERT_EQ(clean.code, 0) << clean.output;
    const std::vector<OpRecord>& log = clean.log;
    const int operations = static_cast<int>(log.size());
    const int changed = start == RestoreStart::kMissing
                            ? find_op(log, Op::kOpenWriteKeep, "KALDER.DIC")
                            : find_op(log, Op::kTruncate, "KALDER.DIC");
    ASSERT_GT(changed, 0);

    RunOptions options;
    options.restore = true;
    options.drive = 'C';
    int damaged = 0;
    for (int k = 1; k <= operations + 1; ++k) {
      SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                   std::to_string(operations));
      TempDir dir;
      put_restore_files(dir, input);
      const ChildRunEnd killed =
          ChildRun({dir.path(), DriveMap{}, "", [k](int operation, Op) {
                      if (operation == k) ::kill(::getpid(), SIGKILL);
                    }},
                   options)
              .wait();
      SweepOutcome after;
      collect_files(dir, after);
      if (k <= operations) {
        ASSERT_EQ(killed.signal, SIGKILL);
      } else {
        ASSERT_EQ(killed.code, 0) << killed.out;
        EXPECT_TRUE(after.dictionary == input.backup);
      }
      // Operations 1 to k - 1 ran (positions 0 to k - 2 of the log).
      EXPECT_EQ(restore_files_problem(input, after, k - 2 >= changed), "");
      if (!restore_left_old(input, after) && after.dictionary != input.backup) {
        ++damaged;
        PosixPlatform posix(DriveMap{}, dir.path());
        expect_restore_again_mends(posix, input,
                                   [&dir] { return dir.read("KALDER.DIC"); });
      }
    }

    MemoryPlatform memory;
    int losses = 0;
    const auto lose_power_now = [&](int k) {
      losses += lose_power_every_way(
          memory, "power lost before operation " + std::to_string(k),
          [&](MemoryPlatform& after, const WrittenBack&) {
            SweepOutcome files;
            collect_files(after, files);
            if (k > operations) {
              // The restore said it was done: the backup is in KALDER.DIC.
              EXPECT_TRUE(files.dictionary_exists &&
                          files.dictionary == input.backup);
            }
            EXPECT_EQ(restore_files_problem(input, files, k - 2 >= changed),
                      "");
            if (!restore_left_old(input, files) &&
                files.dictionary != input.backup) {
              ++damaged;
              expect_restore_again_mends(
                  after, input,
                  [&after] { return after.contents("KALDER.DIC"); });
            }
          });
    };
    const SweepOutcome run = run_restore_case_in_memory(
        memory, input, 0, Fault::kNone, [&](int k, Op) { lose_power_now(k); });
    ASSERT_EQ(run.code, 0) << run.output;
    ASSERT_EQ(static_cast<int>(run.log.size()), operations);
    lose_power_now(operations + 1);
    std::cout << "restore crash and power-loss sweep "
              << restore_start_name(start) << ": " << operations + 1
              << " kills, " << losses << " states after a power loss, "
              << damaged << " with KALDER.DIC damaged\n";
  }
}

// A rebuild whose first write into the emptied KALDER.DIC fails, and the
// run that puts the old dictionary back then cut short: killed before each
// operation from the failure on, killed within each of its copies once a
// page at a time of the copy had reached the target, and the power lost
// before each operation. KALDER.DIC is the old dictionary byte for byte,
// or the next run refuses it and names the backup, which is the old one.
TEST_P(CrashSweep, PutBackCutShortAnywhereLeavesTheOldOrARefusedDictionary) {
  const SweepInput& input = sweep_input(GetParam());
  MemoryPlatform clean_memory;
  const std::vector<OpRecord> clean =
      run_sweep_case_in_memory(clean_memory, input, 0, Fault::kNone).log;
  const int emptied = find_op(clean, Op::kTruncate, "KALDER.DIC");
  ASSERT_GE(emptied, 0);
  int failing = -1;  // the position of the first write after the emptying
  for (int i = emptied + 1; i < static_cast<int>(clean.size()); ++i) {
    if (clean[i].op == Op::kWrite) {
      failing = i;
      break;
    }
  }
  ASSERT_GT(failing, emptied);
  MemoryPlatform failed_memory;
  const SweepOutcome failed =
      run_sweep_case_in_memory(failed_memory, input, failing + 1, Fault::kFail);
  ASSERT_EQ(failed.code, 9) << failed.output;
  ASSERT_TRUE(contains(failed.output, "KALDER.DIC has been put back"))
      << failed.output;
  ASSERT_TRUE(failed_memory.contents("KALDER.DIC") == input.dictionary);
  const std::vector<OpRecord>& log = failed.log;
  const int operations = static_cast<int>(log.size());

  int states = 0;
  int refused = 0;
  const auto expect_sound = [&](MemoryPlatform& after) {
    ++states;
    if (after.contents("KALDER.DIC") == input.dictionary) return;
    ++refused;
    expect_next_run_points_to_the_backup(
        after, input.dictionary,
        [&after] { return after.contents("VESKOR.BAK"); });
  };
  MemoryPlatform memory;
  const auto cut_short_now = [&](int k) {
    if (k <= failing + 1) return;
    const std::string at =
        "before operation " + std::to_string(k) + " of " +
        std::to_string(operations) +
        (k <= operations ? std::string(": ") + op_name(log[k - 1].op)
                         : std::string(": after the run"));
    lose_power_every_way(
        memory, "power lost " + at,
        [&](MemoryPlatform& after, const WrittenBack&) { expect_sound(after); });
    // A kill leaves all that was written: everything is written back.
    const WrittenBack everything = memory.possible_write_backs().back();
    {
      SCOPED_TRACE("killed " + at);
      MemoryPlatform after = memory;
      after.lose_power(everything);
      expect_sound(after);
    }
    if (k > operations || log[k - 1].op != Op::kCopy) return;
    // Killed within the copy: the copy back moves the backup's bytes to
    // the same place in KALDER.DIC, and had moved those before a page
    // boundary.
    const int64_t begin = log[k - 1].position;
    const int64_t end = begin + log[k - 1].result;
    ASSERT_GE(begin, 0);
    const std::string backup = memory.contents("VESKOR.BAK");
    ASSERT_LE(end, static_cast<int64_t>(backup.size()));
    for (int64_t cut = (begin / 4096 + 1) * 4096; cut < end; cut += 4096) {
      SCOPED_TRACE("killed " + at + " once it had reached byte " +
                   std::to_string(cut));
      MemoryPlatform after = memory;
      std::string& dictionary = after.files()["KALDER.DIC"];
      if (static_cast<int64_t>(dictionary.size()) < cut) {
        dictionary.resize(static_cast<size_t>(cut), '\0');
      }
      dictionary.replace(static_cast<size_t>(begin),
                         static_cast<size_t>(cut - begin),
                         backup.substr(static_cast<size_t>(begin),
                                       static_cast<size_t>(cut - begin)));
      WrittenBack torn = everything;
      torn.data.insert("KALDER.DIC");
      after.lose_power(torn);
      expect_sound(after);
    }
  };
  const SweepOutcome run = run_sweep_case_in_memory(
      memory, input, failing + 1, Fault::kFail,
      [&](int k, Op) { cut_short_now(k); });
  ASSERT_EQ(run.code, 9) << run.output;
  ASSERT_EQ(static_cast<int>(run.log.size()), operations);
  cut_short_now(operations + 1);
  std::cout << "put-back crash sweep: " << states << " states, " << refused
            << " of them refused by the next run\n";
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, CrashSweep,
    ::testing::Values(SweepKind::kSpread, SweepKind::kHeaderGrows,
                      SweepKind::kLastBlockSpansWrites),
    [](const ::testing::TestParamInfo<SweepKind>& kind) {
      return sweep_kind_name(kind.param);
    });

}  // namespace
}  // namespace dorvant::testing
