// How the kalder tool reads a dictionary file into memory
// (dictionary/dictionary_bytes.h holds it).
#ifndef DORVANT_TOOLS_DICTIONARY_FILE_H_
#define DORVANT_TOOLS_DICTIONARY_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/dictionary_bytes.h"
#include "platform/platform.h"
#include "platform/terminal_text.h"

namespace dorvant::kalder {

using dorvant::block_begin;
using dorvant::block_end;
using dorvant::DictionaryFile;
using dorvant::kFirstLetterKey;
using dorvant::walk_block;
using dorvant::walk_dictionary;

// Reads the file at path through platform: the one way in which every
// command of kalder that reads a dictionary reads it.
//
// An update of a dictionary holds its window lock exclusive while it
// empties and rewrites it (Platform::lock_window), so the file is read
// under the window lock taken shared: at once while no update rewrites
// it (one that only reads and asks its questions does not keep a reader
// waiting), else after waiting until the new dictionary is whole. Before
// it waits it writes one line to waiting, when given and a terminal,
// naming the file. A file system that has no such locks is read as it
// stands.
//
// Returns false with error filled (the path and the system's reason) when
// the file cannot be opened or read, or the wait fails; a header that
// does not fit the tables leaves header_read false and is for the caller
// to report.
//
// With keys, only the header and the blocks that hold those keys are read
// (whole is false), and those only when the header is sound for the
// file's size; the rest of bytes is left unread.
bool load_dictionary(Platform& platform, const std::string& path,
                     DictionaryFile& file, std::string* error,
                     const std::vector<uint16_t>* keys = nullptr,
                     const MessageStream* waiting = nullptr);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_DICTIONARY_FILE_H_
