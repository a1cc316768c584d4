// The reading of system-call traces that the flush test relies on: every
// way a descriptor gets or loses its file, and both ways of emptying one.
#include "support/syscall_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvant::testing {
namespace {

// The events in a short form: "open+ /d/F" (+ when it creates), "empty",
// "write", "flush", "remove", "rename /a>/b", joined by "; ".
std::string shown(const FileTrace& trace) {
  static const char* const kNames[] = {"open",  "empty",  "write",
                                       "flush", "remove", "rename"};
  std::string text;
  for (const FileEvent& event : trace.events) {
    if (!text.empty()) text += "; ";
    text += kNames[static_cast<int>(event.kind)];
    if (event.creates) text += "+";
    text += " " + event.path;
    if (event.kind == FileEventKind::kRename) text += ">" + event.to;
  }
  for (const std::string& line : trace.unread) text += "; UNREAD " + line;
  return text;
}

TEST(SyscallTrace, DescriptorsAreFollowedToTheirFiles) {
  struct Case {
    const char* name;
    const char* trace;
    const char* events;
  } cases[] = {
      {"emptied by an open that truncates",
       "10  openat(AT_FDCWD, \"KALDER.DIC\", "
       "O_WRONLY|O_CREAT|O_TRUNC|O_CLOEXEC, 0666) = 5\n"
       "10  pwrite64(5, \"\\2\\0\"..., 27, 0) = 27\n"
       "10  fsync(5) = 0\n",
       "open+ /d/KALDER.DIC; empty /d/KALDER.DIC; write /d/KALDER.DIC; "
       "flush /d/KALDER.DIC"},
      {"emptied through the handle by ftruncate",
       "openat(AT_FDCWD, \"/b/VESKOR.BAK\", "
       "O_WRONLY|O_CREAT|O_NOFOLLOW|O_CLOEXEC, 0666) = 6\n"
       "ftruncate(6, 0)                   = 0\n"
       "copy_file_range(3, [0], 6, [0], 2147483647, 0) = 24\n"
       "fdatasync(6)                      = 0\n",
       "open+ /b/VESKOR.BAK; empty /b/VESKOR.BAK; write /b/VESKOR.BAK; "
       "flush /b/VESKOR.BAK"},
      {"a read-only open with O_TRUNC empties nothing; a length above 0 is a "
       "change of data",
       "openat(AT_FDCWD, \"x\", O_RDONLY|O_TRUNC) = 3\n"
       "openat(AT_FDCWD, \"y\", O_RDWR) = 4\n"
       "ftruncate(4, 100) = 0\n"
       "truncate(\"z\", 0) = 0\n",
       "open /d/x; open /d/y; write /d/y; empty /d/z"},
      {"a descriptor used again after its close belongs to the new file",
       "openat(AT_FDCWD, \"a\", O_WRONLY) = 3\n"
       "close(3) = 0\n"
       "openat(AT_FDCWD, \"b\", O_WRONLY) = 3\n"
       "write(3, \"x\", 1) = 1\n"
       "write(1, \"out\", 3) = 3\n",
       "open /d/a; open /d/b; write /d/b"},
      {"copies of a descriptor outlive the original; a dup2 target leaves "
       "its old file",
       "openat(AT_FDCWD, \"a\", O_WRONLY) = 3\n"
       "openat(AT_FDCWD, \"b\", O_WRONLY) = 4\n"
       "dup(3) = 7\n"
       "fcntl(3, F_DUPFD_CLOEXEC, 10) = 10\n"
       "dup2(3, 4) = 4\n"
       "close(3) = 0\n"
       "fsync(7) = 0\n"
       "fsync(10) = 0\n"
       "fsync(4) = 0\n",
       "open /d/a; open /d/b; flush /d/a; flush /d/a; flush /d/a"},
      {"a directory's descriptor: its flush and names opened below it",
       "openat(AT_FDCWD, \"/b/./x/..\", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 8\n"
       "openat(8, \"VESKOR.BAK\", O_WRONLY|O_CREAT|O_NOFOLLOW, 0666) = 9\n"
       "fsync(8) = 0\n"
       "unlinkat(8, \"old\", 0) = 0\n",
       "open /b; open+ /b/VESKOR.BAK; flush /b; remove /b/old"},
      {"a call cut by another process's is joined to its end",
       "10  openat(AT_FDCWD, \"KALDER.DIC\", O_WRONLY|O_TRUNC <unfinished "
       "...>\n"
       "11  write(1, \"x\", 1) = 1\n"
       "10  <... openat resumed>) = 5\n"
       "[pid    10] fsync(5) = 0\n",
       "open /d/KALDER.DIC; empty /d/KALDER.DIC; flush /d/KALDER.DIC"},
      {"a rename carries the descriptors; chdir moves relative names",
       "openat(AT_FDCWD, \"t.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3\n"
       "rename(\"t.tmp\", \"t\") = 0\n"
       "fsync(3) = 0\n"
       "chdir(\"sub\") = 0\n"
       "unlink(\"KALDER.ADD\") = 0\n",
       "open+ /d/t.tmp; rename /d/t.tmp>/d/t; flush /d/t; remove "
       "/d/sub/KALDER.ADD"},
      {"failed calls change nothing, but a failed close lets the descriptor "
       "go as well",
       "openat(AT_FDCWD, \"a\", O_WRONLY) = 3\n"
       "openat(AT_FDCWD, \"gone\", O_RDONLY) = -1 ENOENT (No such file or "
       "directory)\n"
       "fsync(3) = -1 EIO (Input/output error)\n"
       "write(3, \"x\", 1) = 1\n"
       "close(3) = -1 EIO (Input/output error)\n"
       "write(3, \"x\", 1) = 1\n",
       "open /d/a; write /d/a"},
      {"quoted names with escapes, commas and brackets",
       "openat(AT_FDCWD, \"a, \\\"b\\\" [c]\\303\\251\", O_WRONLY|O_TRUNC) = "
       "3\n",
       "open /d/a, \"b\" [c]\xC3\xA9; empty /d/a, \"b\" [c]\xC3\xA9"},
      {"a followed call that cannot be read is kept aside",
       "fsync(\n"
       "openat(AT_FDCWD, \"a\", O_RDONLY) = ?\n"
       "exit_group(0) = ?\n"
       "+++ exited with 0 +++\n",
       "; UNREAD fsync(; UNREAD openat(AT_FDCWD, \"a\", O_RDONLY) = ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(read_file_trace(c.trace, "/d")), c.events);
  }
}

}  // namespace
}  // namespace dorvant::testing
