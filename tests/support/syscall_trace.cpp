/*
 * Turns the text of an strace log into an ordered list of events on files. Each line goes to
 * TraceReader, which joins calls cut in two, parses those it follows and plays them against a
 * table of descriptors and a current directory, so that a later write or flush by number can be
 * told by path. The lines must therefore come in trace order. A followed call whose arguments or
 * result cannot be read goes to the unread list.
 */
#include "support/syscall_trace.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace dorvant::testing {
namespace {

// The calls that open, copy or close descriptors, change files or their names, or move the current
// directory; read_line() passes over others before parsing. A name added here needs its branch in
// take(), which accepts a name it has no branch for without recording anything.
const std::set<std::string>& followed_calls() {
  static const std::set<std::string> names = [] {
    std::set<std::string> set;
    std::stringstream in(
        "open openat openat2 creat close close_range dup dup2 dup3 fcntl "
        "fcntl64 fsync fdatasync ftruncate ftruncate64 truncate truncate64 "
        "write pwrite64 writev pwritev pwritev2 copy_file_range sendfile "
        "sendfile64 unlink unlinkat rename renameat renameat2 chdir fchdir");
    for (std::string name; in >> name;) set.insert(name);
    return set;
  }();
  return names;
}

// One system call of the trace, its arguments as printed.
struct Call {
  std::string name;
  std::vector<std::string> args;
  long long result = 0;
};

// Splits the arguments that follow "name(" at text[at], up to the ')' that
// closes them; at is left after it. False when the text ends first.
bool split_args(const std::string& text, size_t& at,
                std::vector<std::string>& args) {
  std::string current;
  // Brackets nest, so that the comma in {a, b} splits nothing. Quoted text is handled before them,
  // as a file name may hold any of these signs.
  int depth = 0;
  bool in_string = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      current += c;
      if (c == '\\' && at + 1 < text.size()) {
        current += text[++at];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ')') {
      if (depth == 0) {
        if (!current.empty() || !args.empty()) args.push_back(current);
        ++at;
        return true;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
      continue;
    }
    current += c;
  }
  return false;
}

// Parses a whole call: openat(AT_FDCWD, "a", O_RDONLY) = 3</x/a> gives the name openat, three
// arguments and the result 3. The result is sought after the closing bracket, since an argument
// may hold "= " too. A result that is no number, such as "?", gives false.
bool read_call(const std::string& text, Call& call) {
  const size_t open = text.find('(');
  if (open == std::string::npos) return false;
  call.name = text.substr(0, open);
  size_t at = open + 1;
  if (!split_args(text, at, call.args)) return false;
  const size_t equals = text.find("= ", at);
  if (equals == std::string::npos) return false;
  const char* start = text.c_str() + equals + 2;
  char* end = nullptr;
  call.result = std::strtoll(start, &end, 0);
  return end != start;
}

// The text of a quoted argument, its escapes undone; false when the
// argument is not a quoted string.
bool unquote(const std::string& arg, std::string& text) {
  if (arg.size() < 2 || arg[0] != '"') return false;
  text.clear();
  for (size_t i = 1; i < arg.size(); ++i) {
    char c = arg[i];
    if (c == '"') return true;
    if (c != '\\' || i + 1 >= arg.size()) {
      text += c;
      continue;
    }
    c = arg[++i];
    // Up to three octal digits make one byte: \1012 gives 101, that is 65 or 'A', and then a plain
    // 2.
    if (c >= '0' && c <= '7') {
      int value = 0;
      int digits = 0;
      for (; digits < 3 && i < arg.size() && arg[i] >= '0' && arg[i] <= '7';
           ++digits, ++i) {
        value = value * 8 + (arg[i] - '0');
      }
      // The loop stopped one past the last digit; stepping back lets the outer ++i land there.
      --i;
      text += static_cast<char>(value);
    } else if (c == 'x' && i + 2 < arg.size()) {
      text += static_cast<char>(
          std::strtol(arg.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      static const std::map<char, char> named{
          {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'v', '\v'}, {'f', '\f'}};
      const auto found = named.find(c);
      text += found != named.end() ? found->second : c;
    }
  }
  return false;
}

// A descriptor argument: "3", or "3</path>" as strace -y prints it.
bool descriptor(const std::string& arg, int& fd) {
  const char* start = arg.c_str();
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return false;
  fd = static_cast<int>(value);
  return true;
}

// Finds flag only as a whole word between separators: O_CREAT is found in {flags=O_RDWR|O_CREAT,
// mode=0644}, between '|' and ',', but O_DIR is not found in O_DIRECTORY. The '=', ',' and '}'
// serve the braced form that openat2 prints.
bool has_flag(const std::string& flags, const std::string& flag) {
  size_t at = 0;
  while ((at = flags.find(flag, at)) != std::string::npos) {
    const size_t after = at + flag.size();
    const bool starts = at == 0 || flags[at - 1] == '|' ||
                        flags[at - 1] == ' ' || flags[at - 1] == '=';
    const bool ends = after == flags.size() || flags[after] == '|' ||
                      flags[after] == ',' || flags[after] == '}';
    if (starts && ends) return true;
    at = after;
  }
  return false;
}

// Holds the state of the traced run after the last line read: the path behind each descriptor, the
// current directory and the calls still cut. Call read_line() in trace order and finish() once, at
// the end, since it moves the result out.
class TraceReader {
 public:
  explicit TraceReader(const std::string& cwd) : cwd_(normal_path(cwd)) {}

  void read_line(std::string line, int number) {
    line_ = number;
    std::string pid;
    // The process number comes as "[pid  12] " or as "12 "; both end up as "12", the key under
    // which a cut call waits for its other half. Lines without a number share the empty key.
    if (line.rfind("[pid", 0) == 0) {
      const size_t close = line.find(']');
      if (close == std::string::npos) return;
      pid = line.substr(4, close - 4);
      line.erase(0, close + 1);
    } else {
      size_t digits = 0;
      while (digits < line.size() && line[digits] >= '0' &&
             line[digits] <= '9') {
        ++digits;
      }
      if (digits > 0 && digits < line.size() && line[digits] == ' ') {
        pid = line.substr(0, digits);
        line.erase(0, digits);
      }
    }
    const size_t text_start = line.find_first_not_of(' ');
    if (text_start == std::string::npos) return;
    line.erase(0, text_start);
    pid.erase(0, pid.find_first_not_of(' '));

    static const std::string kUnfinished = " <unfinished ...>";
    if (line.size() >= kUnfinished.size() &&
        line.compare(line.size() - kUnfinished.size(), kUnfinished.size(),
                     kUnfinished) == 0) {
      cut_[pid] = line.substr(0, line.size() - kUnfinished.size());
      return;
    }
    if (line.rfind("<... ", 0) == 0) {
      const size_t resumed = line.find(" resumed>");
      const auto cut = cut_.find(pid);
      if (resumed == std::string::npos || cut == cut_.end()) {
        trace_.unread.push_back(line);
        return;
      }
      // The halves write(3, "a", 1 and ) = 1 join to write(3, "a", 1) = 1; the 9 is the length of
      // " resumed>". The event gets the line number of the second half, where the result is known.
      line = cut->second + line.substr(resumed + 9);
      cut_.erase(cut);
    }
    size_t name_end = 0;
    while (name_end < line.size() &&
           ((line[name_end] >= 'a' && line[name_end] <= 'z') ||
            (line[name_end] >= '0' && line[name_end] <= '9') ||
            line[name_end] == '_')) {
      ++name_end;
    }
    // Lines that are no call, such as signal and exit notices, end here and are not counted as
    // unread.
    if (name_end == 0 || name_end >= line.size() || line[name_end] != '(')
      return;
    if (followed_calls().count(line.substr(0, name_end)) == 0) return;
    Call call;
    if (!read_call(line, call) || !take(call)) trace_.unread.push_back(line);
  }

  FileTrace finish() {
    // A call never resumed has no known result, so it is reported as unread rather than taken as
    // done.
    for (const auto& [pid, text] : cut_) trace_.unread.push_back(text);
    return std::move(trace_);
  }

 private:
  // The path behind descriptor fd, or "" when the trace never opened it
  // (standard input and output, say).
  std::string path_of(int fd) const {
    const auto found = fds_.find(fd);
    return found == fds_.end() ? "" : found->second;
  }

  // The path of a name given to a call at a directory descriptor argument
  // (AT_FDCWD or a descriptor); false when it cannot be told.
  bool resolve(const std::string& dir_arg, const std::string& name_arg,
               std::string& path) const {
    std::string name;
    if (!unquote(name_arg, name)) return false;
    if (!name.empty() && name[0] == '/') {
      path = normal_path(name);
      return true;
    }
    std::string base = cwd_;
    int dir_fd = 0;
    if (dir_arg != "AT_FDCWD") {
      // A relative name under a directory whose path is not known makes the call unread; a guessed
      // path would put the event on the wrong file.
      if (!descriptor(dir_arg, dir_fd) || path_of(dir_fd).empty()) return false;
      base = path_of(dir_fd);
    }
    path = normal_path(name, base);
    return true;
  }

  void add(FileEventKind kind, const std::string& path, bool creates = false,
           const std::string& to = "") {
    // Descriptors that no followed open made, such as standard output, have no path; what is done
    // through them is left out.
    if (path.empty()) return;
    trace_.events.push_back(FileEvent{kind, path, to, creates, line_});
  }

  // False when the call's arguments are not as this reader expects.
  bool take(const Call& call) {
    const std::string& name = call.name;
    const std::vector<std::string>& args = call.args;
    const bool ok = call.result != -1;
    int fd = 0;
    int other = 0;
    if (name == "open" || name == "openat" || name == "openat2" ||
        name == "creat") {
      const bool at = name != "open" && name != "creat";
      if (args.size() < (at ? 3u : 2u)) return false;
      std::string path;
      if (!resolve(at ? args[0] : "AT_FDCWD", at ? args[1] : args[0], path)) {
        return false;
      }
      if (!ok) return true;
      const std::string flags =
          name == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : args[at ? 2 : 1];
      fds_[static_cast<int>(call.result)] = path;
      // The open is recorded before the emptying it causes. The creates mark tells that O_CREAT
      // was asked for, not that the file was new.
      add(FileEventKind::kOpen, path, has_flag(flags, "O_CREAT"));
      const bool writes =
          has_flag(flags, "O_WRONLY") || has_flag(flags, "O_RDWR");
      if (writes && has_flag(flags, "O_TRUNC"))
        add(FileEventKind::kEmpty, path);
      return true;
    }
    if (name == "close") {
      if (args.size() != 1 || !descriptor(args[0], fd)) return false;
      // Linux frees the descriptor even when close reports an error such as EIO or EINTR, so the
      // entry goes whatever the result.
      fds_.erase(fd);
      return true;
    }
    if (name == "close_range") {
      if (args.size() < 2 || !descriptor(args[0], fd)) return false;
      const unsigned long long last =
          std::strtoull(args[1].c_str(), nullptr, 0);
      // CLOSE_RANGE_CLOEXEC only marks the descriptors for closing at exec; they stay usable, so
      // their entries stay too.
      if (!ok ||
          (args.size() > 2 && has_flag(args[2], "CLOSE_RANGE_CLOEXEC"))) {
        return true;
      }
      for (auto it = fds_.lower_bound(fd);
           it != fds_.end() &&
           static_cast<unsigned long long>(it->first) <= last;) {
        it = fds_.erase(it);
      }
      return true;
    }
    if (name == "dup" || name == "dup2" || name == "dup3") {
      if (args.empty() || !descriptor(args[0], fd)) return false;
      if (ok) copy_fd(fd, static_cast<int>(call.result));
      return true;
    }
    if (name == "fcntl" || name == "fcntl64") {
      if (args.size() < 2 || !descriptor(args[0], fd)) return false;
      if (ok && (args[1] == "F_DUPFD" || args[1] == "F_DUPFD_CLOEXEC")) {
        copy_fd(fd, static_cast<int>(call.result));
      }
      return true;
    }
    if (name == "fsync" || name == "fdatasync") {
      if (args.size() != 1 || !descriptor(args[0], fd)) return false;
      if (ok) add(FileEventKind::kFlush, path_of(fd));
      return true;
    }
    if (name == "ftruncate" || name == "ftruncate64") {
      if (args.size() != 2 || !descriptor(args[0], fd)) return false;
      if (ok) cut_to(path_of(fd), args[1]);
      return true;
    }
    if (name == "truncate" || name == "truncate64") {
      std::string path;
      if (args.size() != 2 || !resolve("AT_FDCWD", args[0], path)) return false;
      if (ok) cut_to(path, args[1]);
      return true;
    }
    if (name == "write" || name == "pwrite64" || name == "writev" ||
        name == "pwritev" || name == "pwritev2") {
      if (args.empty() || !descriptor(args[0], fd)) return false;
      if (call.result > 0) add(FileEventKind::kWrite, path_of(fd));
      return true;
    }
    if (name == "copy_file_range") {
      // The descriptor written to is the third argument here, but the first one of sendfile.
      if (args.size() < 3 || !descriptor(args[2], other)) return false;
      if (call.result > 0) add(FileEventKind::kWrite, path_of(other));
      return true;
    }
    if (name == "sendfile" || name == "sendfile64") {
      if (args.empty() || !descriptor(args[0], other)) return false;
      if (call.result > 0) add(FileEventKind::kWrite, path_of(other));
      return true;
    }
    if (name == "unlink" || name == "unlinkat") {
      const bool at = name == "unlinkat";
      std::string path;
      if (args.size() < (at ? 2u : 1u) ||
          !resolve(at ? args[0] : "AT_FDCWD", at ? args[1] : args[0], path)) {
        return false;
      }
      if (ok) add(FileEventKind::kRemove, path);
      return true;
    }
    if (name == "rename" || name == "renameat" || name == "renameat2") {
      const bool at = name != "rename";
      std::string from;
      std::string to;
      if (args.size() < (at ? 4u : 2u) ||
          !resolve(at ? args[0] : "AT_FDCWD", at ? args[1] : args[0], from) ||
          !resolve(at ? args[2] : "AT_FDCWD", at ? args[3] : args[1], to)) {
        return false;
      }
      if (!ok) return true;
      // Open descriptors follow the file to its new name: with 4 open on a.new, a rename to a
      // makes a later fsync(4) a flush of a.
      for (auto& [number, path] : fds_) {
        if (path == from) path = to;
      }
      add(FileEventKind::kRename, from, false, to);
      return true;
    }
    if (name == "chdir") {
      std::string path;
      if (args.size() != 1 || !resolve("AT_FDCWD", args[0], path)) return false;
      if (ok) cwd_ = path;
      return true;
    }
    if (name == "fchdir") {
      if (args.size() != 1 || !descriptor(args[0], fd) || path_of(fd).empty()) {
        return false;
      }
      if (ok) cwd_ = path_of(fd);
      return true;
    }
    return true;
  }

  void copy_fd(int from, int to) {
    const std::string path = path_of(from);
    // dup2 onto a number closes what it held. When the source has no path the old entry must go,
    // or output sent to the terminal would be told as writes to that file.
    if (path.empty()) {
      fds_.erase(to);
    } else {
      fds_[to] = path;
    }
  }

  // A change of length: to 0 an emptying, else a change of the data.
  void cut_to(const std::string& path, const std::string& length) {
    add(std::strtoll(length.c_str(), nullptr, 0) == 0 ? FileEventKind::kEmpty
                                                      : FileEventKind::kWrite,
        path);
  }

  std::string cwd_;
  // Ordered by descriptor number, because close_range removes a run of neighbours starting from
  // lower_bound().
  std::map<int, std::string> fds_;
  std::map<std::string, std::string> cut_;  // calls cut, by process
  FileTrace trace_;
  int line_ = 0;
};

}  // namespace

// Makes a path absolute and plain by its text alone, without asking the file system, so links are
// not followed: ../b/./c from /x/a gives /x/b/c. A ".." at the root stays at the root, and a path
// with no parts left is "/".
std::string normal_path(const std::string& path, const std::string& cwd) {
  const std::string whole =
      !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  std::stringstream in(whole);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string normal;
  for (const std::string& one : parts) normal += "/" + one;
  return normal.empty() ? "/" : normal;
}

FileTrace read_file_trace(const std::string& trace, const std::string& cwd) {
  TraceReader reader(cwd);
  std::stringstream in(trace);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) reader.read_line(line, ++number);
  return reader.finish();
}

std::string find_strace() {
  const char* path = std::getenv("PATH");
  // Without PATH the two usual directories are tried. An empty entry, which a shell takes as the
  // current directory, is skipped below.
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace dorvant::testing
