// Making a dictionary from sorted words: blocks cut where the word key
// changes, each block's first entry a whole word in plain letters, the
// rest coded against the word before; then the header, and the file
// written beside its target and renamed into place.
#ifndef DORVANT_TOOLS_DICTIONARY_BUILDER_H_
#define DORVANT_TOOLS_DICTIONARY_BUILDER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace dorvant::kalder {

// Blocks are filled up to this many bytes, leaving the rest of the 15000
// that a block may reach for words added later. Smaller blocks are cheaper
// to search and edit; 2048 keeps a list of 100,000 words near 150 of the
// 600 blocks.
constexpr int32_t kDefaultBlockBytes = 2048;

// Drops from sorted words each word that shares more than 38 leading
// letters with the word kept before it, since no entry can take over that
// many. Returns the dropped words, each with the word it would follow.
std::vector<std::pair<std::string, std::string>> drop_overlong_neighbours(
    std::vector<std::string>& words);

// Makes the bytes of a dictionary of words (stored form, sorted in byte
// order, no repeats), blocks filled to at most block_bytes where the keys
// allow. Returns false, with error naming the limit, for a dictionary
// that the format cannot hold.
bool build_image(const std::vector<std::string>& words, int32_t block_bytes,
                 std::vector<uint8_t>& image, std::string* error);

// Writes image through platform to a new file beside target, made under
// a name that cannot be guessed and never through a link, readable and
// writable by the user alone until it has all its bytes; gives it the
// target's permission bits (an existing target's own with replace, else
// those of a new file under the umask), flushes it, puts it in place of
// target in one step (a rename over a file, else a link, which never
// replaces one) and flushes the directory. Refuses to replace an existing
// target unless replace is set; with it, the file that a symbolic link
// target points to is replaced and the link stays. Only a regular file is
// replaced, and only while the build holds on it the lock that an update
// holds on its dictionary (Platform::lock): a file that an update is
// using is refused, and so is one that another program put under the
// name meanwhile. Returns false with error filled (target and the system's reason); then target is as it
// was and no temporary file is left, unless only the flush of the
// directory failed: the new file is in place then.
bool write_dictionary_file(Platform& platform, const std::string& target,
                           const std::vector<uint8_t>& image, bool replace,
                           std::string* error);

// Whether a file, or a symbolic link (one that reaches nothing too), has
// the name target: write_dictionary_file without replace refuses it. The
// message for it is existing_target_text(target).
bool target_exists(Platform& platform, const std::string& target);
std::string existing_target_text(const std::string& target);
// The message for a target that is no regular file, of kind.
std::string not_regular_text(const std::string& target, FileKind kind);
// Whether write_dictionary_file would refuse target at once: an existing
// target without replace, or one that is no regular file (a link
// followed); *error then says why. A build asks before it does its work.
bool target_refused(Platform& platform, const std::string& target,
                    bool replace, std::string* error);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_DICTIONARY_BUILDER_H_
