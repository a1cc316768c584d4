// The update that the fault and crash sweeps repeat: a dictionary built
// from a real word list, a list that adds to, deletes from and appends to
// several blocks, and one run of it on real files with an operation made
// to fail or a hook called before each operation.
#ifndef DORVANT_TESTS_SUPPORT_FAULT_SWEEP_SETUP_H_
#define DORVANT_TESTS_SUPPORT_FAULT_SWEEP_SETUP_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fault_file_calls.h"
#include "support/fault_platform.h"
#include "support/memory_platform.h"
#include "support/temp_dir.h"

namespace dorvant::testing {

// Drive C for the backup, then "Y" to erase the list.
constexpr char kSweepAnswers[] = "c\ny\n";

struct SweepInput {
  std::string dictionary;  // KALDER.DIC before the run
  std::string list;        // KALDER.ADD
  int words = 0;           // words in the dictionary
  int blocks = 0;
  std::string problem;     // why the input could not be made, else ""
  // The model: the words, in byte order, that KALDER.DIC must hold after a
  // run that applies the list, worked out from the requests as they were
  // written, without the run's code.
  std::vector<std::string> expected_words;
};

enum class SweepKind {
  // Every sixth word of the word list, over 64 KiB; the list touches nine
  // blocks from the first to the last.
  kSpread,
  // A dictionary whose last block begins just short of 64 KiB; the
  // list's additions carry it into the next segment, so that the header
  // grows and the blocks must be moved to make room for it.
  kHeaderGrows,
  // A dictionary a little short of 64 KiB; the list appends long words to
  // its last block, which then begins before 64 KiB and ends past it, so
  // that it is written in more than one piece.
  kLastBlockSpansWrites,
};

inline void PrintTo(SweepKind kind, std::ostream* out) {
  switch (kind) {
    case SweepKind::kSpread: *out << "spread"; return;
    case SweepKind::kHeaderGrows: *out << "header grows"; return;
    case SweepKind::kLastBlockSpansWrites: *out << "last block spans writes"; return;
  }
}

// The name of a sweep kind in test names.
inline std::string sweep_kind_name(SweepKind kind) {
  switch (kind) {
    case SweepKind::kSpread: return "Spread";
    case SweepKind::kHeaderGrows: return "HeaderGrows";
    case SweepKind::kLastBlockSpansWrites: return "LastBlockSpansWrites";
  }
  return "";
}

// Made once per process and kind; words held out of the dictionary are
// the additions.
const SweepInput& sweep_input(SweepKind kind);

struct SweepOutcome {
  int code = -1;
  std::string output;
  std::string dictionary;  // KALDER.DIC afterwards
  bool dictionary_exists = false;
  std::string backup;      // VESKOR.BAK afterwards, "" if none
  bool backup_made = false;
  bool list_kept = false;
  std::string list;        // KALDER.ADD afterwards
  std::vector<OpRecord> log;
  std::vector<CallRecord> calls;  // the file calls, when they were watched
  // For a run that ended with code 0: what is wrong with its KALDER.DIC
  // by the kalder check and against the input's model
  // (new_dictionary_problems); empty when it is right.
  std::vector<std::string> problems;
};

// Puts the input into dir and runs one update there through a
// FaultPlatform that fails operation fail_at (0 for none) with fault, the
// user typing answers.
SweepOutcome run_sweep_case(const TempDir& dir, const SweepInput& input,
                            int fail_at, Fault fault,
                            const char* answers = kSweepAnswers);

// As run_sweep_case, on files in memory: the input is put into memory,
// and before_operation, when given, is called before each operation.
SweepOutcome run_sweep_case_in_memory(
    MemoryPlatform& memory, const SweepInput& input, int fail_at, Fault fault,
    const std::function<void(int, Op)>& before_operation = nullptr);

// As above, but the platform operations all pass and file call fail_at of
// the POSIX platform (0 for none) fails with fault.
SweepOutcome run_sweep_case_failing_call(const TempDir& dir,
                                         const SweepInput& input,
                                         int fail_at, CallFault fault);

// As run_sweep_case_failing_call, but file call first_failing and every
// later one fail, also those that the platform and the run make in
// handling the first failure.
SweepOutcome run_sweep_case_calls_failing_from(const TempDir& dir,
                                               const SweepInput& input,
                                               int first_failing);

// As run_sweep_case, but from operation first_failing on every operation fails, as
// on a disk that has gone away: opens, reads, writes, seeks, sizes,
// flushes and deletions give -1 (a close still lets its handle go), and
// no memory can be had.
SweepOutcome run_sweep_case_failing_from(const TempDir& dir,
                                         const SweepInput& input,
                                         int first_failing);

// The restore that the sweeps repeat: dorvant --restore, the drive
// question answered C, with the sweep's dictionary as VESKOR.BAK and
// KALDER.DIC as a run cut short left it, or none at all.
enum class RestoreStart {
  kDamaged,  // KALDER.DIC: the backup's first half
  kMissing,  // no KALDER.DIC
};
constexpr char kRestoreAnswers[] = "c\n";

struct RestoreInput {
  RestoreStart start = RestoreStart::kDamaged;
  std::string dictionary;  // KALDER.DIC before, when there is one
  std::string backup;      // VESKOR.BAK
};
RestoreInput restore_input(const SweepInput& input, RestoreStart start);
inline const char* restore_start_name(RestoreStart start) {
  return start == RestoreStart::kDamaged ? "over a damaged KALDER.DIC"
                                         : "with no KALDER.DIC";
}
void put_restore_files(const TempDir& dir, const RestoreInput& input);
void put_restore_files(MemoryPlatform& memory, const RestoreInput& input);

// The restore's counterparts of the update's cases above.
SweepOutcome run_restore_case(const TempDir& dir, const RestoreInput& input,
                              int fail_at, Fault fault);
SweepOutcome run_restore_case_in_memory(
    MemoryPlatform& memory, const RestoreInput& input, int fail_at,
    Fault fault, const std::function<void(int, Op)>& before_operation = nullptr);
// A restore again on the files as they are in memory, nothing failing.
SweepOutcome run_restore_again_in_memory(MemoryPlatform& memory);
SweepOutcome run_restore_case_failing_call(const TempDir& dir,
                                           const RestoreInput& input,
                                           int fail_at, CallFault fault);
SweepOutcome run_restore_case_calls_failing_from(const TempDir& dir,
                                                 const RestoreInput& input,
                                                 int first_failing);
SweepOutcome run_restore_case_failing_from(const TempDir& dir,
                                           const RestoreInput& input,
                                           int first_failing);

// What a restore must leave, whatever befell it: VESKOR.BAK exactly as it
// was, and KALDER.DIC exactly as it was (missing where it was missing) or
// exactly the backup, or, where may_be_neither, anything. "" when all
// holds, else what does not.
std::string restore_files_problem(const RestoreInput& input,
                                  const SweepOutcome& after,
                                  bool may_be_neither);
// The same for a restore that ran to its end, with what it said: success
// exactly with code 0 and over the backup, "***" for any other code, and
// KALDER.DIC neither only if told is true (the restore said it could not
// write KALDER.DIC whole, or the power failed since).
std::string restore_problem(const RestoreInput& input,
                            const SweepOutcome& after, bool told);
// Whether KALDER.DIC is the one there before the restore.
bool restore_left_old(const RestoreInput& input, const SweepOutcome& after);
inline const std::string kRestoreUnwritten =
    "KALDER.DIC could not be written whole";

// Reads back what the run left in dir, or in memory.
void collect_files(const TempDir& dir, SweepOutcome& outcome);
void collect_files(const MemoryPlatform& memory, SweepOutcome& outcome);

// Position in log (from 0) of the first operation op on file name at or
// after from, or -1.
int find_op(const std::vector<OpRecord>& log, Op op, const std::string& name,
            int from = 0);
// Position of the first close, after position at, of the handle that the
// operation at position at worked on; -1 when it is never closed.
int find_close(const std::vector<OpRecord>& log, int at);
// Position of the last such operation before end, or -1.
int find_last_op(const std::vector<OpRecord>& log, Op op,
                 const std::string& name, int end);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_FAULT_SWEEP_SETUP_H_
