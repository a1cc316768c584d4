#include "personal_list.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dictionary/block_index.h"
#include "dictionary/limits.h"
#include "list/record_tables.h"
#include "word_list.h"

namespace dorvant::kalder {
namespace {

// What an update reads of the list: more is not seen by the next run.
constexpr size_t kListBytesRead = kTransferSize;
constexpr long kListLinesRead = 500;

// Another program that adds to the list holds its lock for the moment of
// one write; this long is waited for it at most.
constexpr int kLockTries = 200;
constexpr long kLockPauseNs = 10 * 1000 * 1000;

std::string stored(std::string_view word) {
  if (word.empty() || word.size() > static_cast<size_t>(kMaxListWord)) {
    return std::string();
  }
  char form[kMaxListWord + 1];
  if (!dorvant::stored_form(reinterpret_cast<const uint8_t*>(word.data()),
                            word.size(), form)) {
    return std::string();
  }
  return form;
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string unopened(FileKind found, const std::string& reason) {
  switch (found) {
    case FileKind::kSymbolicLink:
      return "is a symbolic link, and added words are never written through "
             "one";
    case FileKind::kDirectory:
      return "is a directory";
    case FileKind::kOther:
      return "is a FIFO, a device or a socket, not a regular file";
    case FileKind::kNone:
    case FileKind::kRegular:
      break;
  }
  return "cannot be opened: " + reason;
}

}  // namespace

std::string why_not_a_request(std::string_view word) {
  if (word.size() > static_cast<size_t>(kMaxListWord)) {
    return "it has more than " + std::to_string(kMaxListWord) +
           " letters, more than a request can name";
  }
  const std::string form = stored(word);
  if (form.empty()) {
    return "a request names only ASCII letters and apostrophes";
  }
  if (form.compare(0, 3, "zzz") == 0) {
    return "an update takes no word from 'zzz' on";
  }
  return std::string();
}

std::vector<std::string> requested_words(std::string_view text) {
  // As an update reads the list: Ctrl-Z ends it.
  const size_t end = text.find('\x1A');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::vector<std::string> words;
  for_each_line(text, [&words](std::string_view line, long) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos || (line[at] != 'A' && line[at] != 'a')) {
      return;
    }
    at = line.find_first_not_of(' ', at + 1);
    if (at == std::string_view::npos) return;
    std::string form = stored(line.substr(at));
    if (!form.empty()) words.push_back(std::move(form));
  });
  return words;
}

bool PersonalList::load(std::string* error) {
  FileIdentity identity;
  if (!platform_.files.identify_name(path_.c_str(), &identity).ok()) {
    return true;
  }
  File in;
  const Status opened =
      platform_.files.open_read(path_.c_str(), ReadMode::kBinary, &in);
  if (!opened.ok()) {
    *error = path_ + ": cannot be read: " + opened.reason();
    return false;
  }
  std::string text;
  const bool read = read_current(in, text, error);
  in.close();
  if (!read) return false;
  requested_ = requested_words(text);
  return true;
}

bool PersonalList::holds(std::string_view word) const {
  const std::string form = stored(word);
  if (form.empty()) return false;
  if (contains(requested_, form)) return true;
  return std::any_of(pending_.begin(), pending_.end(),
                     [&form](const std::string& p) { return stored(p) == form; });
}

bool PersonalList::add(std::string_view word, std::string* reason) {
  *reason = why_not_a_request(word);
  if (!reason->empty()) return false;
  if (!holds(word)) pending_.emplace_back(word);
  return true;
}

bool PersonalList::read_current(File& file, std::string& text,
                                std::string* error) {
  uint8_t chunk[16384];
  int32_t got = 0;
  Status read;
  while ((read = file.read(chunk, sizeof chunk, &got)).ok() && got > 0) {
    text.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
  }
  if (!read.ok()) {
    *error = path_ + ": cannot be read: " + read.reason();
    return false;
  }
  return true;
}

bool PersonalList::save(std::string* error) {
  if (pending_.empty()) return true;
  FileKind found = FileKind::kNone;
  File out;
  const Status opened =
      platform_.files.open_append(path_.c_str(), 0666, &found, &out);
  if (!opened.ok()) {
    *error = path_ + ": " + unopened(found, opened.reason());
    return false;
  }
  auto fail = [&](const std::string& why) {
    out.close();
    *error = path_ + ": " + why;
    return false;
  };
  FileIdentity identity;
  const Status identified = out.identify(&identity);
  if (!identified.ok()) {
    return fail("cannot be examined: " + identified.reason());
  }
  // A file this open made is the user's, whatever owner a shared mount
  // shows for it.
  if (found == FileKind::kRegular && !identity.runner_owns) {
    return fail("belongs to another user; added words are not written there");
  }
  if (identity.names > 1) {
    return fail("has another name as well (a hard link), and writing it "
                "would change that file too");
  }
  // Two programs saving at once: each reads the list and adds to it
  // without the other between.
  bool held = false;
  Status lock = out.lock(&held);
  for (int tries = 1; held && tries < kLockTries; ++tries) {
    const timespec pause{0, kLockPauseNs};
    nanosleep(&pause, nullptr);
    lock = out.lock(&held);
  }
  if (!lock.ok()) {
    return fail(held ? "another program keeps it locked"
                     : "cannot be locked: " + lock.reason());
  }
  // The list as it is now, through the file that was opened: the words
  // requested meanwhile, and whether its last line has its line feed.
  File in;
  const Status reopened =
      platform_.files.open_read(path_.c_str(), ReadMode::kBinary, &in);
  if (!reopened.ok()) return fail("cannot be read: " + reopened.reason());
  FileIdentity read_identity;
  std::string text;
  const bool same =
      in.identify(&read_identity).ok() && read_identity.same_file(identity);
  const bool read = same && read_current(in, text, error);
  in.close();
  if (!same) return fail("was replaced while the words were being saved");
  if (!read) {
    out.close();
    return false;
  }
  // A save that the disk cut short left part of its lines: when the list
  // still ends there, the rest of them goes first, so that no word is
  // left cut (a request for a shorter word).
  std::string lines;
  if (!unfinished_.empty() && text.size() == unfinished_end_) {
    lines = unfinished_;
  } else if (!text.empty() && text.back() != '\n') {
    lines += '\n';
  }
  unfinished_.clear();
  requested_ = requested_words(text + lines);
  std::vector<std::string> added;
  for (const std::string& word : pending_) {
    const std::string form = stored(word);
    if (contains(requested_, form) || contains(added, form)) continue;
    added.push_back(form);
    lines += "A " + word + "\n";
  }
  // One write for all of them: a save adds far fewer than 65535 bytes, a
  // request being at most 33 of them.
  if (lines.size() > UINT16_MAX) return fail("too many words to add at once");
  if (!lines.empty()) {
    int32_t written = 0;
    const Status wrote =
        out.write(reinterpret_cast<const uint8_t*>(lines.data()),
                  static_cast<uint16_t>(lines.size()), &written);
    if (written > 0 && written < static_cast<int32_t>(lines.size())) {
      unfinished_ = lines.substr(static_cast<size_t>(written));
      unfinished_end_ = text.size() + static_cast<size_t>(written);
    }
    if (!wrote.ok()) {
      // The system's reason alone: the count is told by the lines kept.
      const std::string reason = std::strerror(wrote.error());
      return fail(written > 0 ? "only part of the words could be written: " +
                                    reason
                              : "cannot be written: " + reason);
    }
    const Status flushed = out.flush();
    if (!flushed.ok()) {
      return fail("cannot be written to the disk: " + flushed.reason());
    }
  }
  // Bytes held back may fail to reach the disk only here.
  const Status closed = out.close();
  if (!closed.ok()) {
    *error = path_ + ": cannot be written: " + closed.reason();
    return false;
  }
  requested_.insert(requested_.end(), added.begin(), added.end());
  unfinished_.clear();
  pending_.clear();
  const size_t bytes = text.size() + lines.size();
  const long line_count = static_cast<long>(
      std::count(text.begin(), text.end(), '\n') +
      std::count(lines.begin(), lines.end(), '\n'));
  if (bytes > kListBytesRead || line_count > kListLinesRead) {
    *error = path_ + ": note: the list now holds more than an update reads (" +
             std::to_string(kListBytesRead) + " bytes, " +
             std::to_string(kListLinesRead) +
             " lines); run dorvant and add the rest again after it";
  }
  return true;
}

}  // namespace dorvant::kalder
