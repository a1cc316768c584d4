// Arbitrary bytes as what an editor sends `kalder -a`, answered against a
// small dictionary in memory with a request list that already holds two
// words (its last line without a line feed). Whatever the lines hold, the
// session must:
//   - answer in well-formed lines after the banner: "*", "& WORD N OFF:
//     NEAR, ...", "# WORD OFF" or the empty line that ends an answer,
//     every answer ended by that empty line;
//   - show no control byte on standard output (a word never holds one),
//     and write only whole "kalder: " lines to standard error;
//   - accept afterwards, in this session, every one-word argument of "*",
//     "&" and "@" (probed by lines appended to the input);
//   - leave the list as it was plus a line feed and `A word` lines, each
//     a word that can be a request and that the list did not hold yet;
//   - have a new session accept every word "*" and "&" could request;
//   - on terminals, show the very same lines, each made safe, so that no
//     byte a terminal could act upon reaches one.
#include <errno.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dictionary_builder.h"
#include "dictionary_file.h"
#include "fuzz_check.h"
#include "ispell_pipe.h"
#include "personal_list.h"
#include "pipe_mode.h"
#include "platform/terminal_text.h"
#include "support/memory_platform.h"
#include "text_words.h"
#include "word_list.h"

using namespace dorvant;
using namespace dorvant::kalder;

namespace {

constexpr char kListBefore[] = "A cat\nA zebra";

const std::string& dictionary_image() {
  static const std::string image = [] {
    std::vector<std::string> words = {"the",   "cat",   "sat",   "on",
                                      "mat",   "don't", "hello", "help",
                                      "world", "naive", "oqclock"};
    sort_unique(words);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!build_image(words, kDefaultBlockBytes, bytes, &error)) {
      std::fprintf(stderr, "no dictionary: %s\n", error.c_str());
      std::abort();
    }
    return std::string(bytes.begin(), bytes.end());
  }();
  return image;
}

// A pseudo-terminal in raw mode as an output: what the session writes to
// it is read from its other side up to an end mark written after it. The
// end of the session's side (EIO) is not waited for: the system may report
// it before the last bytes can be read. The mark is a control byte, which
// a session must never show raw; one that does shows its answers cut
// short, a finding still, and is read on meanwhile so that it never
// blocks.
class Terminal {
 public:
  static constexpr char kEnd = '\x01';

  Terminal() {
    FUZZ_CHECK(openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0,
               "no pseudo-terminal");
    termios mode;
    FUZZ_CHECK(tcgetattr(slave_, &mode) == 0, "no terminal mode");
    cfmakeraw(&mode);
    FUZZ_CHECK(tcsetattr(slave_, TCSANOW, &mode) == 0, "no raw mode");
    stream_ = fdopen(slave_, "w");
    FUZZ_CHECK(stream_ != nullptr, "no terminal stream");
    // Read all the while, so that a long answer never blocks the session.
    reader_ = std::thread([this] {
      char chunk[4096];
      for (;;) {
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::string_view read(chunk, static_cast<size_t>(got));
        const size_t end = ending_ ? read.find(kEnd) : std::string_view::npos;
        shown_.append(read.substr(0, end));
        if (end != std::string_view::npos) break;
      }
    });
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::FILE* stream() const { return stream_; }
  // What the terminal was shown, up to the end mark; closes it.
  std::string finish() {
    ending_ = true;
    FUZZ_CHECK(std::fflush(stream_) == 0 && write(slave_, &kEnd, 1) == 1,
               "no end mark");
    reader_.join();
    std::fclose(stream_);
    close(master_);
    return shown_;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* stream_ = nullptr;
  std::atomic<bool> ending_{false};
  std::thread reader_;
  std::string shown_;
};

// Whether a terminal could act on none of text's bytes: no control byte
// but the line feed, no C1 control, nothing but whole UTF-8 sequences.
bool inert(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return false;
      ++i;
      continue;
    }
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= 0x80 && code <= 0x9F)) {
      return false;
    }
    i += length;
  }
  return true;
}

// An output in memory: a stream whose bytes are kept when it is closed.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&bytes_, &size_)) {
    FUZZ_CHECK(stream_ != nullptr, "no stream in memory");
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* stream() const { return stream_; }
  std::string finish() {
    std::fclose(stream_);
    std::string kept(bytes_, size_);
    std::free(bytes_);
    return kept;
  }

 private:
  char* bytes_ = nullptr;
  size_t size_ = 0;
  std::FILE* stream_;
};

struct Session {
  int code = 0;
  std::string out;
  std::string err;
};

// One whole `kalder -a` on input, its two outputs pipes in memory or
// terminals.
template <typename Output>
Session run_session(testing::MemoryPlatform& platform,
                    const DictionaryFile& file, const std::string& input) {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  FUZZ_CHECK(in != nullptr, "no input in memory");
  Output out;
  Output err;
  Session session;
  session.code = run_pipe(PipeOptions{}, file, platform, in, out.stream(),
                          err.stream(), "fuzz");
  std::fclose(in);
  session.out = out.finish();
  session.err = err.finish();
  return session;
}

// The lines of input as the pipe mode reads them.
std::vector<std::string_view> lines_of(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// What follows a command letter, without the blanks around it.
std::string_view argument_of(std::string_view line) {
  line.remove_prefix(1);
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  line.remove_prefix(first);
  return line.substr(0, line.find_last_not_of(" \t\r") + 1);
}

// Whether text is exactly one word of text.
bool one_word(std::string_view text) {
  size_t position = 0;
  std::string_view word;
  if (!next_text_word(text, position, word) || word != text) return false;
  return !next_text_word(text, position, word);
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

bool decimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether one line of an answer (without its line feed) is well formed.
bool reply_line(std::string_view line) {
  if (line.empty() || line == "*") return true;
  if (line.size() < 2 || line[1] != ' ') return false;
  const char kind = line[0];
  line.remove_prefix(2);
  const size_t space = line.find(' ');
  if (space == 0 || space == std::string_view::npos) return false;
  const std::string_view rest = line.substr(space + 1);
  if (kind == '#') return decimal(rest);
  if (kind != '&') return false;
  // COUNT " " OFFSET ": " NEAR *(", " NEAR)
  const size_t colon = rest.find(": ");
  const size_t gap = rest.find(' ');
  if (colon == std::string_view::npos || gap >= colon) return false;
  if (!decimal(rest.substr(0, gap)) ||
      !decimal(rest.substr(gap + 1, colon - gap - 1))) {
    return false;
  }
  size_t count = 1;
  const std::string_view near = rest.substr(colon + 2);
  for (size_t at = near.find(", "); at != std::string_view::npos;
       at = near.find(", ", at + 2)) {
    ++count;
  }
  return !near.empty() && std::to_string(count) == rest.substr(0, gap);
}

// text as lines written to a terminal show it.
std::string shown_lines(std::string_view text) {
  std::string shown;
  for (const std::string_view line : lines_of(text)) {
    shown += terminal_safe(line) + '\n';
  }
  return shown;
}

void check_answers(std::string_view out) {
  const std::string banner = ispell_banner("fuzz");
  FUZZ_CHECK(out.substr(0, banner.size()) == banner, "no banner");
  out.remove_prefix(banner.size());
  FUZZ_CHECK(out.empty() || out.back() == '\n', "answer without its line feed");
  bool ended = true;
  for (const std::string_view line : lines_of(out)) {
    FUZZ_CHECK(reply_line(line), "malformed answer line: %.*s",
               static_cast<int>(line.size()), line.data());
    ended = line.empty();
  }
  FUZZ_CHECK(ended, "the last answer has no empty line");
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<uint8_t>(out[i]);
    FUZZ_CHECK(out[i] == '\n' || (byte >= 0x20 && byte != 0x7F),
               "control byte 0x%02x in an answer", byte);
    // A C1 control in its UTF-8 form.
    FUZZ_CHECK(!(byte == 0xC2 && i + 1 < out.size() &&
                 static_cast<uint8_t>(out[i + 1]) >= 0x80 &&
                 static_cast<uint8_t>(out[i + 1]) <= 0x9F),
               "C1 control in an answer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input.back() != '\n') input += '\n';

  // The one-word arguments of the adding commands: each is then checked.
  std::set<std::string> accepted;
  std::set<std::string> requested;
  for (const std::string_view line : lines_of(input)) {
    if (line.empty() || (line[0] != '*' && line[0] != '&' && line[0] != '@')) {
      continue;
    }
    const std::string_view word = argument_of(line);
    if (!one_word(word)) continue;
    accepted.emplace(word);
    const std::string added = line[0] == '&' ? lower(word) : std::string(word);
    if (line[0] != '@' && why_not_a_request(added).empty()) {
      requested.insert(added);
    }
  }
  std::string probes = "%\n";
  std::string all_found;
  for (const std::string& word : accepted) {
    probes += "^" + word + "\n";
    all_found += "*\n\n";
  }

  testing::MemoryPlatform platform;
  platform.files()["KALDER.DIC"] = dictionary_image();
  platform.files()["KALDER.ADD"] = kListBefore;
  const std::map<std::string, std::string> files = platform.files();
  DictionaryFile file;
  std::string error;
  FUZZ_CHECK(load_dictionary(platform, "KALDER.DIC", file, &error), "%s",
             error.c_str());

  const Session first = run_session<MemoryStream>(platform, file, input + probes);
  FUZZ_CHECK(first.code == 0, "code %d", first.code);
  FUZZ_CHECK(platform.open_handles() == 0, "%d files left open",
             platform.open_handles());
  check_answers(first.out);
  FUZZ_CHECK(first.out.size() >= all_found.size() &&
                 first.out.compare(first.out.size() - all_found.size(),
                                   all_found.size(), all_found) == 0,
             "a word the session took is not accepted");
  for (const std::string_view line : lines_of(first.err)) {
    FUZZ_CHECK(line.substr(0, 8) == "kalder: ", "note: %.*s",
               static_cast<int>(line.size()), line.data());
  }
  FUZZ_CHECK(first.err.empty() || first.err.back() == '\n', "note cut short");

  // The list: as it was, and then whole requests, none held already.
  const std::string list = platform.contents("KALDER.ADD");
  if (list != kListBefore) {
    const std::string before = std::string(kListBefore) + "\n";
    FUZZ_CHECK(list.compare(0, before.size(), before) == 0, "list rewritten");
    std::set<std::string> forms = {"cat", "zebra"};
    for (const std::string_view line :
         lines_of(std::string_view(list).substr(before.size()))) {
      FUZZ_CHECK(line.substr(0, 2) == "A ", "list line: %.*s",
                 static_cast<int>(line.size()), line.data());
      const std::string word(line.substr(2));
      FUZZ_CHECK(why_not_a_request(word).empty(), "bad request: %s",
                 word.c_str());
      const std::vector<std::string> stored = requested_words(line);
      FUZZ_CHECK(stored.size() == 1 && forms.insert(stored[0]).second,
                 "requested twice: %s", word.c_str());
    }
    FUZZ_CHECK(list.back() == '\n', "list line cut short");
  }

  // A new session reads the list: the words requested are accepted.
  std::string again = "%\n";
  all_found.clear();
  for (const std::string& word : requested) {
    again += "^" + word + "\n";
    all_found += "*\n\n";
  }
  const Session second = run_session<MemoryStream>(platform, file, again);
  FUZZ_CHECK(second.code == 0 && second.out == ispell_banner("fuzz") + all_found,
             "a requested word is not accepted in a new session");

  // The first session again, on the same files, with terminals for both
  // outputs.
  testing::MemoryPlatform fresh;
  fresh.files() = files;
  const Session shown = run_session<Terminal>(fresh, file, input + probes);
  FUZZ_CHECK(shown.code == 0, "code %d on terminals", shown.code);
  FUZZ_CHECK(shown.out == shown_lines(first.out),
             "the terminal is not shown the answers made safe");
  FUZZ_CHECK(shown.err == shown_lines(first.err),
             "the terminal is not shown the notes made safe");
  FUZZ_CHECK(inert(shown.out) && inert(shown.err),
             "a terminal is shown a byte it acts upon");
  return 0;
}
