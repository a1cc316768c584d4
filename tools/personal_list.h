// The words a user adds while checking text (the pipe mode's personal
// dictionary), kept as requests of the update list: each one an `A word`
// line of KALDER.ADD, which the next dorvant run puts in the dictionary.
//
// The list is only ever added to, by one write in append mode for all the
// lines of a save, so that programs adding to it at the same time never
// split each other's lines, and a dorvant run that read it before finds it
// changed and does not erase it. A last line without its line feed is
// ended first. A word the list already requests is not requested again.
// The list is never written through a symbolic link, nor when it has a
// second name or belongs to another user.
#ifndef DORVANT_TOOLS_PERSONAL_LIST_H_
#define DORVANT_TOOLS_PERSONAL_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dorvant::kalder {

// Why a word cannot be a request, or "" when it can: a request names 1 to
// 30 ASCII letters and apostrophes, and not a word from "zzz" on.
std::string why_not_a_request(std::string_view word);

// The stored forms of the words that the `A` lines of list text request.
std::vector<std::string> requested_words(std::string_view text);

class PersonalList {
 public:
  PersonalList(Platform& platform, std::string path)
      : platform_(platform), path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Reads the words the list requests already; a missing list requests
  // none. False, with the reason, when it cannot be read.
  bool load(std::string* error);
  // Whether the list (as loaded, or as saved since) requests the word or
  // the word waits to be saved; word in any capitals.
  bool holds(std::string_view word) const;

  // Takes word to be saved. False, with the reason, for a word that
  // cannot be a request; a word already held is taken as done.
  bool add(std::string_view word, std::string* reason);
  bool unsaved() const { return !pending_.empty(); }

  // Appends the words waiting, as `A word` lines, leaving out any that the
  // list requests by now. False, with the reason, when they could not be
  // written; they wait then for the next save. On success *error may hold
  // a note: the list has grown past what one update reads.
  bool save(std::string* error);

 private:
  // The list's text as it stands now, read through file; false with the
  // reason.
  bool read_current(File& file, std::string& text, std::string* error);

  Platform& platform_;
  std::string path_;
  std::vector<std::string> requested_;  // stored forms
  std::vector<std::string> pending_;    // as given
  // The bytes a short write did not store, and the list's size after it.
  std::string unfinished_;
  size_t unfinished_end_ = 0;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_PERSONAL_LIST_H_
