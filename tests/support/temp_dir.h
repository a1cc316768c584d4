// A fresh directory for a test, removed with its files afterwards, and
// small helpers to read and write whole files in it.
#ifndef DORVANT_TESTS_SUPPORT_TEMP_DIR_H_
#define DORVANT_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

namespace dorvant::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // "" if missing
  bool exists(const std::string& name) const;
  // The names of the files in the directory, sorted.
  std::vector<std::string> names() const;
  std::string make_subdir(const std::string& name) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// Debian's wamerican word list, as kept in the repository.
std::string wamerican_word_list();
// The sample dictionary's common words, as kept in the repository.
std::string common_word_list();
// The words of the word list at path that a dictionary can hold (lower-case
// letters and apostrophes, at most the longest word's letters), sorted,
// each once.
std::vector<std::string> storable_words(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_TEMP_DIR_H_
