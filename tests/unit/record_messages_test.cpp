// The record messages reach the console with the same bytes whichever
// console shows them: every disposition's line around the word, the word
// made safe on a terminal and as it is elsewhere, held until a flush on a
// pipe and out at once on a terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "merge/record_report.h"
#include "platform/stdio_console.h"
#include "run/record_messages.h"
#include "support/script_console.h"

namespace dorvant::testing {
namespace {

struct Line {
  Disposition disposition;
  const char* before;  // the line's text before the word
  const char* after;   // and after it
  bool applied;
};

const Line kLines[] = {
    {Disposition::kAdded, "\n  Adding ", "", true},
    {Disposition::kAlreadyPresent, "\n *** ", " *** Word already in dictionary",
     true},
    {Disposition::kDeleted, "\nDeleting ", "", true},
    {Disposition::kNotInDictionary, "\n *** ",
     " *** not in dictionary. Cannot delete.", true},
    {Disposition::kBlockFullNotAdded, "\n *** ",
     " *** Block full. Word not added.", false},
    {Disposition::kBlockFullNotDeleted, "\n *** ",
     " *** Block full. Word not deleted.", false},
    {Disposition::kDictionaryFullNotAdded, "\n *** ",
     " *** Dictionary full. Word not added.", false},
    {Disposition::kDictionaryFullNotDeleted, "\n *** ",
     " *** Dictionary full. Word not deleted.", false},
    {Disposition::kBeforeFirstBlock, "\n *** ",
     " *** comes before the first block of the dictionary. Record skipped.",
     false},
};

struct Word {
  std::string text;
  std::string on_terminal;
};

const Word kWords[] = {
    {"apple", "apple"},
    {"b", "b"},
    {"a\x1b[2Jb", "a\\x1b[2Jb"},       // an escape sequence
    {"\xc3\xbc" "ber", "\xc3\xbc" "ber"},  // valid UTF-8 passes whole
    {"x\x9by\xff", "x\\x9by\\xff"},    // bytes of no UTF-8 sequence
};

std::string message(const Line& line, const std::string& word) {
  return line.before + word + line.after;
}

// Everything readable on fd now, without waiting.
std::string read_ready(int fd) {
  std::string got;
  char chunk[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

// A pipe or a raw terminal whose writing end a StdioConsole writes to.
class Channel {
 public:
  explicit Channel(bool terminal) {
    int fds[2] = {-1, -1};
    if (terminal) {
      if (::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no terminal";
      }
      termios raw{};
      ::tcgetattr(fds[1], &raw);
      ::cfmakeraw(&raw);  // line feeds as they are
      ::tcsetattr(fds[1], TCSANOW, &raw);
    } else if (::pipe(fds) != 0) {
      ADD_FAILURE() << "no pipe";
    }
    read_end_ = fds[0];
    write_end_ = fds[1];
    null_ = ::open("/dev/null", O_RDWR);
  }
  ~Channel() {
    for (int fd : {read_end_, write_end_, null_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::unique_ptr<StdioConsole> console() const {
    return std::make_unique<StdioConsole>(null_, write_end_, null_);
  }
  std::string ready() const { return read_ready(read_end_); }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  int null_ = -1;
};

TEST(RecordMessages, EveryDispositionAroundEveryWordOnEachConsole) {
  for (const Word& word : kWords) {
    SCOPED_TRACE(word.text);
    std::string expected;
    for (const Line& line : kLines) expected += message(line, word.text);

    ScriptConsole script;
    ConsoleRecordReporter to_script(script);
    for (const Line& line : kLines) {
      to_script.report(line.disposition, word.text.c_str());
    }
    EXPECT_EQ(script.output(), expected);

    Channel pipe(false);
    std::unique_ptr<StdioConsole> piped = pipe.console();
    ConsoleRecordReporter to_pipe(*piped);
    for (const Line& line : kLines) {
      to_pipe.report(line.disposition, word.text.c_str());
    }
    // Held until the console is flushed, then the very bytes.
    EXPECT_EQ(pipe.ready(), "");
    piped->flush();
    EXPECT_EQ(pipe.ready(), expected);

    Channel terminal(true);
    std::unique_ptr<StdioConsole> shown = terminal.console();
    ConsoleRecordReporter to_terminal(*shown);
    for (const Line& line : kLines) {
      SCOPED_TRACE(line.after);
      to_terminal.report(line.disposition, word.text.c_str());
      // Out at once, the word made safe and the line's own text as it is.
      EXPECT_EQ(terminal.ready(), message(line, word.on_terminal));
    }

    int refused = 0;
    for (const Line& line : kLines) refused += line.applied ? 0 : 1;
    for (const ConsoleRecordReporter* reporter :
         {&to_script, &to_pipe, &to_terminal}) {
      EXPECT_EQ(reporter->not_applied(), refused);
    }
  }
}

// Messages past the console's buffer, and outside text longer than it,
// come out whole and in order on a pipe.
TEST(RecordMessages, OutputPastTheBufferKeepsEveryByteInOrder) {
  Channel pipe(false);
  std::unique_ptr<StdioConsole> console = pipe.console();
  ConsoleRecordReporter reporter(*console);
  std::string expected;
  std::string got;
  for (int n = 0; n < 300; ++n) {
    const Line& line = kLines[n % 9];
    const std::string word(static_cast<size_t>(1 + n % 30),
                           static_cast<char>('a' + n % 26));
    reporter.report(line.disposition, word.c_str());
    expected += message(line, word);
    got += pipe.ready();  // what went out as the buffer filled
  }
  const std::string long_text(5000, 'q');
  say_outside(*console, "<%s>", long_text.data(), long_text.size());
  expected += "<" + long_text + ">";
  say_outside(*console, "no mark", long_text.data(), long_text.size());
  expected += "no mark";
  console->flush();
  got += pipe.ready();
  EXPECT_EQ(got, expected);
}

// Every write a console makes, each as one packet, so that a test sees
// where the writes begin and end and not only their bytes.
class PacketChannel {
 public:
  PacketChannel() {
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) {
      ADD_FAILURE() << "no socket pair";
    }
    null_ = ::open("/dev/null", O_RDWR);
  }
  ~PacketChannel() {
    for (int fd : {fds_[0], fds_[1], null_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  PacketChannel(const PacketChannel&) = delete;
  PacketChannel& operator=(const PacketChannel&) = delete;

  std::unique_ptr<StdioConsole> console() const {
    return std::make_unique<StdioConsole>(null_, fds_[1], null_);
  }
  // The writes that came, in order.
  std::vector<std::string> writes() const {
    std::vector<std::string> got;
    char packet[65536];
    for (;;) {
      const ssize_t n = ::recv(fds_[0], packet, sizeof packet, MSG_DONTWAIT);
      if (n <= 0) break;
      got.emplace_back(packet, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int fds_[2] = {-1, -1};
  int null_ = -1;
};

// Messages made ahead and told together give the bytes of the reports
// told one by one, and on a console off a terminal the very same writes,
// however many are told at a time: words of every length, some longer than
// the console's buffer, so that the buffer fills at every point of a
// message.
TEST(RecordMessages, HeldMessagesToldTogetherWriteAsReportsOneByOne) {
  struct Report {
    Disposition disposition;
    const char* word;
  };
  // More messages than a list's records give.
  std::vector<std::string> words;
  for (int n = 0; n < 700; ++n) {
    words.push_back(n % 97 == 50 ? std::string(5000, 'q')
                                 : std::string(static_cast<size_t>(1 + n % 37),
                                               static_cast<char>('a' + n % 26)));
  }
  words[7] = "a\x1b[2Jb";
  words[8] = "";
  std::vector<Report> held;
  for (size_t n = 0; n < words.size(); ++n) {
    held.push_back({kLines[n % 9].disposition, words[n].c_str()});
  }
  const auto one_by_one = [&](ConsoleRecordReporter& reporter) {
    for (const Report& report : held) reporter.report(report.disposition, report.word);
  };
  // Room made for fewer than come, so that more is made as they come.
  const auto together = [](const std::vector<Report>& reports, Console& console,
                           size_t at_once) {
    auto messages = std::make_unique<HeldRecordMessages>();
    messages->hold_for(20);
    for (size_t at = 0; at < reports.size(); at += at_once) {
      const size_t end = std::min(at + at_once, reports.size());
      for (size_t n = at; n < end; ++n) {
        messages->report(reports[n].disposition, reports[n].word);
      }
      messages->tell(console);
    }
    return messages->not_applied();
  };

  ScriptConsole script_alone;
  ConsoleRecordReporter alone(script_alone);
  one_by_one(alone);
  // The writes of each message's three parts written one after another,
  // which the console's joined writes must not move.
  PacketChannel packets_alone;
  std::unique_ptr<StdioConsole> packed_alone = packets_alone.console();
  for (size_t n = 0; n < held.size(); ++n) {
    const Line& line = kLines[n % 9];
    packed_alone->write(line.before, std::strlen(line.before));
    packed_alone->write_outside(words[n].data(), words[n].size());
    packed_alone->write(line.after, std::strlen(line.after));
  }
  packed_alone->flush();
  const std::vector<std::string> expected_writes = packets_alone.writes();
  ASSERT_GT(expected_writes.size(), 10u);
  PacketChannel packets_reported;
  std::unique_ptr<StdioConsole> packed_reported = packets_reported.console();
  ConsoleRecordReporter packed_one_by_one(*packed_reported);
  one_by_one(packed_one_by_one);
  packed_reported->flush();
  EXPECT_EQ(packets_reported.writes(), expected_writes);
  // A terminal holds only a few thousand bytes unread: it is shown the
  // first forty, all short.
  const std::vector<Report> shown_held(held.begin(), held.begin() + 40);
  Channel terminal_alone(true);
  std::unique_ptr<StdioConsole> shown_alone = terminal_alone.console();
  ConsoleRecordReporter shown_one_by_one(*shown_alone);
  std::string expected_shown;
  for (const Report& report : shown_held) {
    shown_one_by_one.report(report.disposition, report.word);
    expected_shown += terminal_alone.ready();
  }

  for (size_t at_once : {size_t{1}, size_t{7}, size_t{32}, held.size()}) {
    SCOPED_TRACE(at_once);
    ScriptConsole script;
    EXPECT_EQ(together(held, script, at_once), alone.not_applied());
    EXPECT_EQ(script.output(), script_alone.output());

    PacketChannel packets;
    std::unique_ptr<StdioConsole> packed = packets.console();
    EXPECT_EQ(together(held, *packed, at_once), alone.not_applied());
    packed->flush();
    EXPECT_EQ(packets.writes(), expected_writes);

    // Told at_once at a time, each time out at once, made safe.
    Channel terminal(true);
    std::unique_ptr<StdioConsole> shown = terminal.console();
    auto messages = std::make_unique<HeldRecordMessages>();
    messages->hold_for(static_cast<int>(shown_held.size()));
    std::string got_shown;
    for (size_t at = 0; at < shown_held.size(); at += at_once) {
      const size_t end = std::min(at + at_once, shown_held.size());
      for (size_t n = at; n < end; ++n) {
        messages->report(shown_held[n].disposition, shown_held[n].word);
      }
      EXPECT_EQ(terminal.ready(), "");  // nothing before it is told
      messages->tell(*shown);
      got_shown += terminal.ready();
    }
    EXPECT_EQ(got_shown, expected_shown);
  }
}

// A held message shows the word as it was when its report came, whatever
// becomes of that memory before it is told; it is told once, and a new
// hold forgets what was held and counted.
TEST(RecordMessages, HeldMessagesKeepEachWordAsItWasReported) {
  char slot[31] = "alpha";
  auto held = std::make_unique<HeldRecordMessages>();
  HeldRecordMessages& messages = *held;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScriptConsole console;
    if (round == 1) {
      // Something held and counted before the hold is gone.
      messages.report(Disposition::kBeforeFirstBlock, "gone");
    }
    messages.hold_for(2);
    std::strcpy(slot, "alpha");
    messages.report(Disposition::kAdded, slot);
    std::strcpy(slot, "beta");  // the slot holds another word by the tell
    messages.report(Disposition::kBlockFullNotAdded, slot);
    std::strcpy(slot, "zzzz");
    // An unknown disposition says nothing, as the console reporter's.
    messages.report(static_cast<Disposition>(200), slot);
    EXPECT_EQ(console.output(), "");
    messages.tell(console);
    EXPECT_EQ(console.output(),
              "\n  Adding alpha\n *** beta *** Block full. Word not added.");
    EXPECT_EQ(messages.not_applied(), 1);
    // Told once: a second tell writes nothing.
    messages.tell(console);
    EXPECT_EQ(console.output(),
              "\n  Adding alpha\n *** beta *** Block full. Word not added.");
  }
}

}  // namespace
}  // namespace dorvant::testing
