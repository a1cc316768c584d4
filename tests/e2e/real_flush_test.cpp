// The flushes that keep the dictionary through a power loss, seen where
// they reach the disk: the real program runs under strace, and its system
// calls must flush VESKOR.BAK's data and the backup's directory before
// KALDER.DIC is emptied, and the new KALDER.DIC after its last write and
// before KALDER.ADD is erased. A platform that only says it flushes passes
// every test that watches the platform's own calls; this one does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/dictionary_image.h"
#include "support/every_byte_dictionary.h"
#include "support/process_runner.h"
#include "support/syscall_trace.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// The calls that open, empty, write, flush, remove or rename files, or move
// descriptors and the working directory; "?" lets a name that this
// system's calls lack pass.
constexpr char kTracedCalls[] =
    "trace=execve,openat,?open,?openat2,?creat,close,?close_range,dup,dup2,"
    "?dup3,fcntl,fsync,fdatasync,ftruncate,?truncate,?rename,?renameat,"
    "?renameat2,?unlink,unlinkat,write,pwrite64,?writev,?pwritev,?pwritev2,"
    "copy_file_range,?sendfile,chdir,fchdir";

struct TracedRun {
  ProcessResult result;
  std::string trace;
};

TracedRun run_traced(const std::string& strace, const std::string& dir,
                     const std::string& typed,
                     std::vector<std::pair<std::string, std::string>> env,
                     std::vector<std::string> args = {}) {
  TempDir trace_dir;
  const std::string trace_file = trace_dir.file("trace");
  ProcessRequest request;
  request.program = strace;
  request.args = {"-f",       "-qq", "-s",         "0",  "-o",
                  trace_file, "-e",  kTracedCalls, "--", dorvant_binary()};
  request.args.insert(request.args.end(), args.begin(), args.end());
  request.dir = dir;
  request.input = typed;
  request.env = std::move(env);
  // The leak check of a sanitized build stops the world through ptrace,
  // which a traced process cannot do.
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string sanitizer = given != nullptr ? given : "";
  if (!sanitizer.empty()) sanitizer += ":";
  request.env.emplace_back("ASAN_OPTIONS", sanitizer + "detect_leaks=0");
  request.timeout_seconds = 60;
  TracedRun run{run_process(request), ""};
  run.trace = read_file(trace_file);
  return run;
}

// Why this machine cannot trace the program, or "" when it can: the
// program's --version is run under strace and must be seen to start.
std::string why_no_tracing(const std::string& strace) {
  if (strace.empty()) return "strace is not installed (no strace on the PATH)";
  TempDir dir;
  TracedRun probe = run_traced(strace, dir.path(), "", {}, {"--version"});
  if (probe.result.exit_code == 0 &&
      probe.trace.find("execve(") != std::string::npos) {
    return "";
  }
  return "strace cannot trace here (exit " +
         std::to_string(probe.result.exit_code) + "): " + probe.result.err;
}

int first_event(const FileTrace& trace, FileEventKind kind,
                const std::string& path, int from = 0) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(trace.events.size());
       ++i) {
    if (trace.events[i].kind == kind && trace.events[i].path == path) return i;
  }
  return -1;
}

int last_event(const FileTrace& trace, FileEventKind kind,
               const std::string& path, int end) {
  for (int i = end - 1; i >= 0; --i) {
    if (trace.events[i].kind == kind && trace.events[i].path == path) return i;
  }
  return -1;
}

int count_events(const FileTrace& trace, FileEventKind kind,
                 const std::string& path, int from = 0) {
  int count = 0;
  for (int i = from; i < static_cast<int>(trace.events.size()); ++i) {
    if (trace.events[i].kind == kind && trace.events[i].path == path) ++count;
  }
  return count;
}

// The events, numbered, for a failure's report.
std::string listed(const FileTrace& trace) {
  static const char* const kNames[] = {"open",  "empty",  "write",
                                       "flush", "remove", "rename"};
  std::string text;
  for (size_t i = 0; i < trace.events.size(); ++i) {
    const FileEvent& event = trace.events[i];
    text += "\n  " + std::to_string(i) + " " +
            kNames[static_cast<int>(event.kind)] + " " + event.path;
    if (event.kind == FileEventKind::kRename) text += " > " + event.to;
  }
  return text;
}

TEST(RealFlush, BackupAndNewDictionaryReachTheDiskInOrder) {
  const std::string strace = find_strace();
  const std::string missing = why_no_tracing(strace);
  if (!missing.empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && *ci != '\0') FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string small =
      make_dictionary({{729, from_hex("00 61 6E 74 00 62 6F 78")},
                       {2234, from_hex("00 63 61 74")}});
  const EveryByteDictionary& moved = every_byte_dictionary();
  ASSERT_EQ(moved.problem, "");
  struct Case {
    const char* name;
    std::string dictionary;
    std::string list;
    const char* drive;  // answer to the drive question
    // The drive's directory below the run's; "" for C, the run's own.
    const char* backup_subdir;
    std::string old_backup;  // put there first when not ""
  } cases[] = {
      {"backup beside the dictionary", small, "A bee\nD box\n", "c", "", ""},
      {"backup on another drive, over an older one", small, "A cow\n", "d",
       "backups", std::string(70000, 'x')},
      // Over 64 KiB, copied inside the kernel, and the blocks moved behind
      // a header that grew after the merge's last write.
      {"blocks moved behind a header that grew", moved.dictionary, moved.list,
       "c", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("KALDER.DIC", c.dictionary);
    dir.write("KALDER.ADD", c.list);
    std::vector<std::pair<std::string, std::string>> env;
    std::string backup_dir = dir.path();
    if (*c.backup_subdir != '\0') {
      backup_dir = dir.make_subdir(c.backup_subdir);
      env.emplace_back("DORVANT_DRIVE_D", backup_dir);
    }
    if (!c.old_backup.empty())
      write_file(backup_dir + "/VESKOR.BAK", c.old_backup);
    TracedRun run =
        run_traced(strace, dir.path(), std::string(c.drive) + "\ny\n", env);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
    EXPECT_TRUE(read_file(backup_dir + "/VESKOR.BAK") == c.dictionary)
        << "VESKOR.BAK is not the old dictionary";
    EXPECT_FALSE(dir.exists("KALDER.ADD"));

    const FileTrace trace = read_file_trace(run.trace, dir.path());
    EXPECT_EQ(trace.unread, std::vector<std::string>{});
    const std::string dictionary = normal_path(dir.file("KALDER.DIC"));
    const std::string list = normal_path(dir.file("KALDER.ADD"));
    const std::string backup = normal_path(backup_dir + "/VESKOR.BAK");
    const std::string backup_home = normal_path(backup_dir);
    SCOPED_TRACE("events:" + listed(trace));

    // KALDER.DIC is emptied once, and everything of the backup comes
    // first: the new backup is written under a name of its own, flushed,
    // renamed to VESKOR.BAK, and that directory entry flushed.
    ASSERT_EQ(count_events(trace, FileEventKind::kEmpty, dictionary), 1);
    const int emptied = first_event(trace, FileEventKind::kEmpty, dictionary);
    int renamed = -1;
    std::string made;  // the new backup's own name
    for (size_t i = 0; i < trace.events.size(); ++i) {
      const FileEvent& event = trace.events[i];
      if (event.kind == FileEventKind::kRename && event.to == backup) {
        renamed = static_cast<int>(i);
        made = event.path;
      }
    }
    ASSERT_GE(renamed, 0) << "the new backup is never renamed to VESKOR.BAK";
    EXPECT_EQ(made.rfind(backup + ".new-", 0), 0u) << made;
    EXPECT_LT(renamed, emptied);
    const int backup_written =
        last_event(trace, FileEventKind::kWrite, made, renamed);
    ASSERT_GE(backup_written, 0) << "no write of the backup";
    const int backup_flushed =
        first_event(trace, FileEventKind::kFlush, made, backup_written);
    EXPECT_GE(backup_flushed, 0) << "the backup's data is never flushed";
    EXPECT_LT(backup_flushed, renamed)
        << "the backup is renamed before its data is flushed";
    const int home_flushed =
        first_event(trace, FileEventKind::kFlush, backup_home, renamed);
    EXPECT_GE(home_flushed, 0) << "the backup's directory is never flushed";
    EXPECT_LT(home_flushed, emptied)
        << "the backup's directory is flushed only after KALDER.DIC is emptied";
    EXPECT_EQ(count_events(trace, FileEventKind::kWrite, backup) +
                  count_events(trace, FileEventKind::kEmpty, backup) +
                  count_events(trace, FileEventKind::kWrite, made, renamed) +
                  count_events(trace, FileEventKind::kEmpty, made),
              0)
        << "the backup is written under its name, or after it was renamed";

    // The new dictionary is on the disk before the list can go.
    const int last_write = last_event(trace, FileEventKind::kWrite, dictionary,
                                      static_cast<int>(trace.events.size()));
    EXPECT_GT(last_write, emptied);
    const int flushed =
        first_event(trace, FileEventKind::kFlush, dictionary, last_write);
    EXPECT_GE(flushed, 0)
        << "the new KALDER.DIC is not flushed after its last write";
    const int erased = first_event(trace, FileEventKind::kRemove, list);
    EXPECT_GT(erased, flushed) << "KALDER.ADD goes before the new dictionary "
                                  "is on the disk";
  }
}

}  // namespace
}  // namespace dorvant::testing
