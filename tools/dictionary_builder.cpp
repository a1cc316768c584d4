#include "dictionary_builder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dictionary/block_index.h"
#include "dictionary/entry_coding.h"
#include "dictionary/header_io.h"
#include "dictionary/limits.h"
#include "platform/posix_platform.h"

namespace dorvant::kalder {
namespace {

constexpr uint16_t kFirstLetterKey = 729;  // the key of "a"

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
               " letters; a dictionary word has 1 to 40 letters";
      return false;
    }
    if (i > 0 && !(words[i - 1] < words[i])) {
      *error = "words are not sorted without repeats at '" + words[i] + "'";
      return false;
    }
    if (i > 0 && shared_letters(words[i - 1], words[i]) > kMaxPrefixCount) {
      *error = "words '" + words[i - 1] + "' and '" + words[i] + "' share " +
               std::to_string(shared_letters(words[i - 1], words[i])) +
               " leading letters; neighbouring words share at most 38";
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

}  // namespace

bool build_image(const std::vector<std::string>& words, int32_t block_bytes,
                 std::vector<uint8_t>& image, std::string* error) {
  if (!check_words(words, error)) return false;
  const std::vector<KeyGroup> groups = group_by_key(words);

  // The header's size depends on the block and segment counts, and the
  // blocks' positions on the header's size: lay out until they agree.
  int32_t header_bytes = kHeaderFixedBytes + 4 + 2;
  std::vector<Block> blocks;
  int segments = 1;
  for (int attempt = 0;; ++attempt) {
    blocks = cut_blocks(groups, block_bytes, header_bytes);
    segments = count_segments(blocks);
    const int32_t needed = kHeaderFixedBytes +
                           4 * static_cast<int32_t>(blocks.size()) +
                           2 * segments;
    if (needed == header_bytes) break;
    if (attempt == 20) {
      *error = "no stable layout of the blocks was found";
      return false;
    }
    header_bytes = needed;
  }

  if (blocks.size() > kMaxBlocks) {
    *error = std::to_string(blocks.size()) +
             " blocks would be needed; a dictionary has at most 600 blocks "
             "(try a larger --block-bytes)";
    return false;
  }
  for (const Block& block : blocks) {
    if (block.bytes.size() > kBufferSize) {
      *error = "the block of key " + std::to_string(block.key) + " would be " +
               std::to_string(block.bytes.size()) +
               " bytes; a block has at most 15000 bytes";
      return false;
    }
  }
  if (segments > kMaxWraps) {
    *error = "the dictionary would reach " + std::to_string(segments) +
             " segments of 64 KiB; a dictionary has at most 20 wrap entries";
    return false;
  }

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

bool write_dictionary_file(const std::string& target,
                           const std::vector<uint8_t>& image, bool replace,
                           std::string* error) {
  if (!replace && access(target.c_str(), F_OK) == 0) {
    *error = target + " exists; use -f to replace it";
    return false;
  }
  const std::string temporary =
      target + ".tmp" + std::to_string(static_cast<long>(getpid()));
  PosixPlatform platform{DriveMap{}};
  const Handle handle = platform.open_write(temporary.c_str());
  if (handle < 0) {
    *error = temporary + ": cannot be created";
    return false;
  }
  bool written = true;
  for (size_t done = 0; written && done < image.size();) {
    const size_t left = image.size() - done;
    const uint16_t chunk =
        static_cast<uint16_t>(left < kTransferSize ? left : kTransferSize);
    written = platform.write(handle, image.data() + done, chunk) == chunk;
    done += chunk;
  }
  written = written && platform.flush_to_disk(handle) == 0;
  written = platform.close(handle) == 0 && written;
  if (!written) {
    platform.remove(temporary.c_str());
    *error = temporary + ": cannot be written";
    return false;
  }
  // Without -f the new file is linked in only if the name is still free,
  // so an existing dictionary is never lost to a race.
  const int placed = replace ? std::rename(temporary.c_str(), target.c_str())
                             : link(temporary.c_str(), target.c_str());
  const int placed_error = errno;
  if (!replace || placed != 0) platform.remove(temporary.c_str());
  if (placed != 0) {
    *error = target + (placed_error == EEXIST
                           ? " exists; use -f to replace it"
                           : ": cannot be put in place: " +
                                 std::string(std::strerror(placed_error)));
    return false;
  }
  return true;
}

}  // namespace dorvant::kalder
