// What a program did to its files, read from the output of strace -f: the
// opens, emptyings, writes, flushes, removals and renames, in the order the
// system saw them, each named by the path of the file it reached.
//
// File descriptors are followed through the trace: an open's result takes
// the path it opened (relative names below the working directory or the
// directory descriptor they were opened at), dup, dup2, dup3 and fcntl's
// F_DUPFD copy it, close drops it, a rename carries every descriptor of
// the old name to the new one, and chdir and fchdir move the working
// directory. A file is emptied either by an open with O_TRUNC for writing,
// or by ftruncate or truncate to length 0, so a reader of the events need
// not care which one the program used.
//
// Lines of the trace (one system call each, with or without a leading
// process number; a call cut by another process's as "<unfinished ...>"
// and "<... name resumed>"):
//   [pid ] name(arg, arg, ...) = result [errno text]
// Calls that failed (a result of -1) changed nothing and give no event.
#ifndef DORVANT_TESTS_SUPPORT_SYSCALL_TRACE_H_
#define DORVANT_TESTS_SUPPORT_SYSCALL_TRACE_H_

#include <string>
#include <vector>

namespace dorvant::testing {

enum class FileEventKind {
  kOpen,    // opened (creates: with O_CREAT)
  kEmpty,   // cut to length 0
  kWrite,   // bytes stored (write, pwrite, copy_file_range or sendfile into it)
  kFlush,   // fsync or fdatasync: its data (or a directory's entries) durable
  kRemove,  // unlinked
  kRename,  // renamed from path to to
};

struct FileEvent {
  FileEventKind kind;
  std::string path;  // absolute, without "." or ".." parts or double slashes
  std::string to;    // kRename: the new path
  bool creates = false;
  int line = 0;  // of the trace, from 1, for messages
};

struct FileTrace {
  std::vector<FileEvent> events;
  // Lines that name a system call this reader follows but could not be
  // read: a sign that the trace's form changed under the test.
  std::vector<std::string> unread;
};

// Reads trace, the program having started in the absolute directory cwd.
FileTrace read_file_trace(const std::string& trace, const std::string& cwd);

// path made absolute below cwd and put in the form the events use.
std::string normal_path(const std::string& path, const std::string& cwd = "/");

// Where strace is on the PATH, or "" when it is not there.
std::string find_strace();

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_SYSCALL_TRACE_H_
