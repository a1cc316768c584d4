/*
 * Keeps a directory on disk for as long as its TempDir object lives, and reads and writes whole
 * files as byte strings. The members join a name to the directory's path and hand the work to the
 * free functions or the system. The word list paths point into the source tree instead.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dictionary/limits.h"

namespace dorvant::testing {

TempDir::TempDir() {
  const char* root = std::getenv("TMPDIR");
  std::string pattern = std::string(root != nullptr ? root : "/tmp") +
                        "/dorvant-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(file(name), bytes);
}

std::string TempDir::read(const std::string& name) const {
  return read_file(file(name));
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    found.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, so sorting makes results comparable.
  std::sort(found.begin(), found.end());
  return found;
}

bool TempDir::exists(const std::string& name) const {
  struct stat info;
  return ::stat(file(name).c_str(), &info) == 0;
}

std::string TempDir::make_subdir(const std::string& name) const {
  // Missing parents are made too, so "a/b" works at once.
  std::filesystem::create_directories(file(name));
  return file(name);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string wamerican_word_list() {
  return std::string(DORVANT_SOURCE_DIR) + "/examples/words/american-english.txt";
}

std::string common_word_list() {
  return std::string(DORVANT_SOURCE_DIR) + "/examples/words/common-english.txt";
}

std::vector<std::string> storable_words(const std::string& path) {
  std::istringstream list(read_file(path));
  std::vector<std::string> words;
  for (std::string line; std::getline(list, line);) {
    // A line with any other character is dropped whole, not lower-cased: "Bob", "cat", "ant",
    // "cat" give "ant", "cat".
    if (!line.empty() && line.size() <= kMaxWordLength &&
        std::all_of(line.begin(), line.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || c == '\'';
        })) {
      words.push_back(line);
    }
  }
  std::sort(words.begin(), words.end());
  // unique drops only neighbouring repeats, so the sort must come first.
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

}  // namespace dorvant::testing
