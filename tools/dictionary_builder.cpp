#include "dictionary_builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "dictionary_file.h"

namespace dorvant::kalder {
namespace {

// The bits a new dictionary asks for; the umask takes some away.
constexpr uint32_t kNewFilePermissions = 0666;

// The words of one key, as they are coded at the start of a block and
// after the word before.
struct KeyGroup {
  size_t first_word = 0;
  uint16_t key = 0;
  std::string leading;  // the first word: 00 and its plain letters
  std::string chained;  // the first word coded against the word before
  std::string rest;     // the group's other words, each against the one before
};

struct Block {
  uint16_t key = 0;
  int32_t start = 0;
  std::string bytes;
};

std::string encode(const std::string& before, const std::string& word) {
  uint8_t encoded[kEncodedEntrySize];
  const uint16_t length = encode_entry(before.c_str(), word.c_str(), encoded);
  return std::string(reinterpret_cast<const char*>(encoded), length);
}

size_t shared_letters(const std::string& a, const std::string& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

bool check_words(const std::vector<std::string>& words, std::string* error) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].empty() || words[i].size() > kMaxWordLength) {
      *error = "word '" + words[i] + "' has " +
               std::to_string(words[i].size()) +
               " letters; a dictionary word has 1 to " +
               std::to_string(kMaxWordLength) + " letters";
      return false;
    }
    if (i > 0 && !(words[i - 1] < words[i])) {
      *error = "words are not sorted without repeats at '" + words[i] + "'";
      return false;
    }
    if (i > 0 && shared_letters(words[i - 1], words[i]) > kMaxPrefixCount) {
      *error = "words '" + words[i - 1] + "' and '" + words[i] + "' share " +
               std::to_string(shared_letters(words[i - 1], words[i])) +
               " leading letters; neighbouring words share at most " +
               std::to_string(kMaxPrefixCount);
      return false;
    }
  }
  return true;
}

std::vector<KeyGroup> group_by_key(const std::vector<std::string>& words) {
  std::vector<KeyGroup> groups;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t key = word_key(words[i].c_str());
    if (groups.empty() || groups.back().key != key) {
      KeyGroup group;
      group.first_word = i;
      group.key = key;
      group.leading = std::string(1, '\0') + words[i];
      group.chained = i == 0 ? group.leading : encode(words[i - 1], words[i]);
      groups.push_back(std::move(group));
    } else {
      groups.back().rest += encode(words[i - 1], words[i]);
    }
  }
  return groups;
}

// Cuts the groups into blocks laid out from header_bytes on. A block is
// never made to begin exactly at a 64 KiB boundary: its stored offset would
// be 0, the mark of the end of the block table.
std::vector<Block> cut_blocks(const std::vector<KeyGroup>& groups,
                              int32_t block_bytes, int32_t header_bytes) {
  std::vector<Block> blocks;
  blocks.push_back(Block{});
  blocks.back().start = header_bytes;
  bool empty = true;
  for (const KeyGroup& group : groups) {
    Block& open = blocks.back();
    const int32_t grown = static_cast<int32_t>(
        open.bytes.size() + group.chained.size() + group.rest.size());
    const int32_t next_start =
        open.start + static_cast<int32_t>(open.bytes.size());
    if (!empty && grown > block_bytes && next_start % kSegmentSize != 0) {
      blocks.push_back(Block{group.key, next_start, group.leading});
    } else if (empty) {
      open.key = group.key;
      open.bytes = group.leading;
    } else {
      open.bytes += group.chained;
    }
    blocks.back().bytes += group.rest;
    empty = false;
  }
  if (blocks[0].bytes.empty() || blocks[0].key > kFirstLetterKey) {
    blocks[0].key = kFirstLetterKey;
  }
  return blocks;
}

int count_segments(const std::vector<Block>& blocks) {
  int segments = 1;
  for (size_t b = 1; b < blocks.size(); ++b) {
    if (blocks[b].start / kSegmentSize != blocks[b - 1].start / kSegmentSize) {
      ++segments;
    }
  }
  return segments;
}

// The blocks and the segments they reach, for one fill size.
struct Layout {
  std::vector<Block> blocks;
  int segments = 1;
  bool stable = true;  // header size and block positions agree
};

Layout lay_out(const std::vector<KeyGroup>& groups, int32_t block_bytes) {
  // The header's size depends on the block and segment counts, and the
  // blocks' positions on the header's size: lay out until they agree.
  Layout layout;
  int32_t header_bytes = kHeaderFixedBytes + 4 + 2;
  for (int attempt = 0;; ++attempt) {
    layout.blocks = cut_blocks(groups, block_bytes, header_bytes);
    layout.segments = count_segments(layout.blocks);
    const int32_t needed = kHeaderFixedBytes +
                           4 * static_cast<int32_t>(layout.blocks.size()) +
                           2 * layout.segments;
    if (needed == header_bytes) return layout;
    if (attempt == 20) {
      layout.stable = false;
      return layout;
    }
    header_bytes = needed;
  }
}

// Why the format cannot hold the layout, or "" when it can.
std::string layout_fault(const Layout& layout) {
  if (!layout.stable) return "no stable layout of the blocks was found";
  if (layout.blocks.size() > static_cast<size_t>(kMaxBlocks)) {
    return std::to_string(layout.blocks.size()) +
           " blocks would be needed; a dictionary has at most " +
           std::to_string(kMaxBlocks) + " blocks";
  }
  for (const Block& block : layout.blocks) {
    if (block.bytes.size() > kBufferSize) {
      return "the block of key " + std::to_string(block.key) + " would be " +
             std::to_string(block.bytes.size()) +
             " bytes; a block has at most " + std::to_string(kBufferSize) +
             " bytes";
    }
  }
  if (layout.segments > kMaxWraps) {
    return "the dictionary would reach " + std::to_string(layout.segments) +
           " segments of 64 KiB; a dictionary has at most " +
           std::to_string(kMaxWraps) + " wrap entries";
  }
  return "";
}

// The words of one key share a block, whatever the fill size: a key whose
// words cannot fit one block makes every layout fail.
bool check_groups(const std::vector<std::string>& words,
                  const std::vector<KeyGroup>& groups, std::string* error) {
  for (size_t g = 0; g < groups.size(); ++g) {
    const KeyGroup& group = groups[g];
    const size_t bytes = group.leading.size() + group.rest.size();
    if (bytes <= kBufferSize) continue;
    const size_t end =
        g + 1 < groups.size() ? groups[g + 1].first_word : words.size();
    *error = "the " + std::to_string(end - group.first_word) +
             " words beginning '" + words[group.first_word].substr(0, 3) +
             "' need " + std::to_string(bytes) +
             " bytes in one block, more than the " +
             std::to_string(kBufferSize) +
             " a block may hold; words whose first three letters agree "
             "share a block, so no --block-bytes helps";
    return false;
  }
  return true;
}

// The smallest fill size above too_small at which the format holds the
// dictionary, each candidate laid out in full; 0 when even the largest
// does not. Fewer blocks come with larger fills, so the search halves.
int32_t smallest_fitting_block_bytes(const std::vector<KeyGroup>& groups,
                                     int32_t too_small) {
  auto fits = [&](int32_t block_bytes) {
    return layout_fault(lay_out(groups, block_bytes)).empty();
  };
  int32_t high = kBufferSize;
  if (!fits(high)) return 0;
  int32_t low = too_small;
  while (high - low > 1) {
    const int32_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

// The file that a chain of symbolic links from path ends at; path itself
// when it is no link.
std::string link_destination(Platform& platform, const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::string next;
    if (!platform.files.read_link(current.c_str(), &next).ok()) return current;
    const size_t slash = current.rfind('/');
    current = next[0] == '/' || slash == std::string::npos
                  ? next
                  : current.substr(0, slash + 1) + next;
  }
  return current;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> drop_overlong_neighbours(
    std::vector<std::string>& words) {
  std::vector<std::pair<std::string, std::string>> dropped;
  size_t kept = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (kept > 0 && shared_letters(words[kept - 1], words[i]) >
                        static_cast<size_t>(kMaxPrefixCount)) {
      dropped.emplace_back(std::move(words[i]), words[kept - 1]);
      continue;
    }
    if (kept != i) words[kept] = std::move(words[i]);
    ++kept;
  }
  words.resize(kept);
  return dropped;
}

bool build_image(const std::vector<std::string>& words, int32_t block_bytes,
                 std::vector<uint8_t>& image, std::string* error) {
  if (!check_words(words, error)) return false;
  const std::vector<KeyGroup> groups = group_by_key(words);
  if (!check_groups(words, groups, error)) return false;

  const Layout layout = lay_out(groups, block_bytes);
  const std::string fault = layout_fault(layout);
  if (!fault.empty()) {
    *error = fault;
    if (layout.stable && layout.blocks.size() > static_cast<size_t>(kMaxBlocks)) {
      const int32_t fitting = smallest_fitting_block_bytes(groups, block_bytes);
      *error += fitting > 0
                    ? "; --block-bytes " + std::to_string(fitting) +
                          " is the smallest that fits (" +
                          std::to_string(lay_out(groups, fitting).blocks.size()) +
                          " blocks)"
                    : "; no --block-bytes up to " +
                          std::to_string(kBufferSize) + " fits";
    }
    return false;
  }
  const std::vector<Block>& blocks = layout.blocks;

  BlockIndex index;
  index.block_count = static_cast<int16_t>(blocks.size());
  index.wrap_count = 1;
  // The wrap table names the first block of each segment by its key;
  // segment 0 is entry 0.
  index.wrap_table[0] = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    index.block_keys[b] = blocks[b].key;
    index.stored_offsets[b] =
        static_cast<uint16_t>(blocks[b].start % kSegmentSize);
    if (b > 0 &&
        blocks[b].start / kSegmentSize != blocks[b - 1].start / kSegmentSize) {
      index.wrap_table[index.wrap_count++] =
          static_cast<int16_t>(blocks[b].key);
    }
  }
  uint8_t header[kMaxHeaderBytes];
  image.assign(header, header + encode_header(index, header));
  for (const Block& block : blocks) {
    image.insert(image.end(), block.bytes.begin(), block.bytes.end());
  }
  return true;
}

namespace {

// The file that a build with -f replaces, opened and locked with the lock
// that an update holds on its dictionary for the whole run: while the
// build holds it no update can start on the file, and a build never
// replaces a file that an update is using.
class Replaced {
 public:
  Replaced(Platform& platform, std::string path)
      : files_(platform.files), path_(std::move(path)) {}

  // Finds what stands under the path and takes the lock of a regular
  // file there. False, with *error, when it cannot be replaced.
  bool claim(const std::string& target, std::string* error) {
    FileIdentity named;
    if (!files_.identify_name(path_.c_str(), &named).ok()) {
      return true;  // nothing there to replace
    }
    if (named.kind != FileKind::kRegular) {
      *error = not_regular_text(target, named.kind);
      return false;
    }
    const Status opened =
        files_.open_read(path_.c_str(), ReadMode::kBinary, &file_);
    if (!opened.ok()) {
      *error = target + ": cannot be opened: " + opened.reason();
      return false;
    }
    const Status identified = file_.identify(&identity_);
    if (!identified.ok()) {
      *error = target + ": cannot be examined: " + identified.reason();
      return false;
    }
    bool held = false;
    const Status lock = file_.lock(&held);
    if (held) {
      *error = "Another run of DORVANT is using " + target +
               ". Nothing has been replaced: try again when it has ended.";
      return false;
    }
    if (!lock.ok()) {
      *error = target + ": cannot be locked: " + lock.reason();
      return false;
    }
    return still_named(target, error);
  }

  // Whether a file was there to replace.
  bool exists() const { return file_.is_open(); }
  const FileIdentity& identity() const { return identity_; }

  // Whether the path still reaches the file locked: another program may
  // have put another file under it, which the lock does not cover.
  bool still_named(const std::string& target, std::string* error) {
    FileIdentity named;
    if (!exists()) {
      // A file that appeared meanwhile is found by the link that puts the
      // new file in place.
      return true;
    }
    if (files_.identify_name(path_.c_str(), &named).ok() &&
        named.same_file(identity_)) {
      return true;
    }
    *error = target +
             " was replaced or removed by another program meanwhile; "
             "nothing has been replaced";
    return false;
  }

 private:
  FileSystem& files_;
  std::string path_;
  File file_;  // the file replaced, locked until the build is done
  FileIdentity identity_;
};

}  // namespace

std::string not_regular_text(const std::string& target, FileKind kind) {
  return target + " is " +
         (kind == FileKind::kDirectory ? "a directory"
                                       : "a FIFO, a device or a socket") +
         ", not a regular file; build replaces only a regular file";
}

bool write_dictionary_file(Platform& platform, const std::string& target,
                           const std::vector<uint8_t>& image, bool replace,
                           std::string* error) {
  auto fail = [&](const std::string& what, int number) {
    *error = target + ": " + what + ": " + std::strerror(number);
    return false;
  };
  if (target_refused(platform, target, replace, error)) return false;
  // Over a symbolic link the file it points to is replaced, so the link
  // stays; the new file takes the old one's permission bits.
  const std::string path = replace ? link_destination(platform, target) : target;
  Replaced old_file(platform, path);
  if (replace && !old_file.claim(target, error)) return false;
  const bool replacing = old_file.exists();

  // The new file is made under a name that no one can guess and never
  // through a link, readable by the user alone while it fills; it takes
  // the target's permission bits before it takes its place, so that the
  // flush makes them durable with the bytes.
  FileSystem& files = platform.files;
  File made;
  const Status created = files.create_temporary((path + ".tmp").c_str(), &made);
  if (!created.ok()) return fail("cannot be written", created.error());
  const std::string temporary = made.name();
  bool written = true;
  int write_error = 0;
  const auto step = [&](const Status& done) {
    if (written && !done.ok()) {
      written = false;
      write_error = done.error();
    }
  };
  for (size_t done = 0; written && done < image.size();) {
    const size_t left = image.size() - done;
    const uint16_t chunk =
        static_cast<uint16_t>(left < kTransferSize ? left : kTransferSize);
    step(made.write(image.data() + done, chunk));
    done += chunk;
  }
  if (written) {
    step(replacing
             ? made.set_exact_permissions(old_file.identity().permissions)
             : made.set_permissions(kNewFilePermissions));
  }
  if (written) step(made.flush());
  // Bytes held back may fail to reach the disk only at the close.
  step(made.close());
  if (!written) {
    files.remove(temporary.c_str());
    return fail("cannot be written", write_error);
  }
  if (!old_file.still_named(target, error)) {
    files.remove(temporary.c_str());
    return false;
  }
  // Where no file was replaced the new one is linked in only if the name
  // is still free, so that a file that appeared meanwhile is never lost
  // to a race.
  const Status placed = replacing
                            ? files.rename(temporary.c_str(), path.c_str())
                            : files.link(temporary.c_str(), path.c_str());
  const int placed_error = placed.error();
  if (!replacing || !placed.ok()) files.remove(temporary.c_str());
  if (!placed.ok()) {
    if (placed_error == EEXIST) {
      *error = replace ? target +
                             " was made by another program meanwhile; "
                             "nothing has been replaced"
                       : existing_target_text(target);
      return false;
    }
    return fail("cannot be put in place", placed_error);
  }
  // Until its directory is on the disk, a power failure can bring back
  // the old file, and the temporary one.
  const Status flushed = files.flush_directory(path.c_str());
  if (!flushed.ok()) {
    return fail("is in place, but its directory entry may not be on the disk",
                flushed.error());
  }
  return true;
}

bool target_exists(Platform& platform, const std::string& target) {
  FileIdentity identity;
  std::string link_target;
  return platform.files.identify_name(target.c_str(), &identity).ok() ||
         platform.files.read_link(target.c_str(), &link_target).ok();
}

bool target_refused(Platform& platform, const std::string& target,
                    bool replace, std::string* error) {
  FileIdentity identity;
  if (platform.files.identify_name(target.c_str(), &identity).ok() &&
      identity.kind != FileKind::kRegular) {
    *error = not_regular_text(target, identity.kind);
    return true;
  }
  if (!replace && target_exists(platform, target)) {
    *error = existing_target_text(target);
    return true;
  }
  return false;
}

std::string existing_target_text(const std::string& target) {
  return target + " exists; use -f to replace it";
}

}  // namespace dorvant::kalder
