// The pipe mode (`kalder -a`): the line protocol through which editors
// drive a spelling checker. kalder writes a banner first; then each line
// of input gets its answer, and a line of text is answered word by word:
//
//   answer   = found | near | none
//   found    = "*"                       (left out in terse mode)
//   near     = "& " WORD " " COUNT " " OFFSET ": " NEAR *(", " NEAR)
//   none     = "# " WORD " " OFFSET
//
// followed by an empty line. OFFSET counts the characters of the line
// before the word, from 0, a leading "^" included. A line that begins
// with one of these characters is a command and gets no answer:
//
//   *WORD  add WORD to the personal list     &WORD  add it in lower case
//   @WORD  accept WORD for this session      #      save the personal list
//   !      terse mode on                     %      terse mode off
//   +  -  ~...  formatter modes, which change nothing here
//   ^TEXT  TEXT is text to check, whatever its first character
//
// Any other line is text to check. The words of a line are those of
// `kalder spell`.
#ifndef DORVANT_TOOLS_ISPELL_PIPE_H_
#define DORVANT_TOOLS_ISPELL_PIPE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "near_words.h"
#include "personal_list.h"
#include "speller.h"

namespace dorvant::kalder {

// The first line the pipe mode writes, and what -v prints.
std::string ispell_banner(std::string_view version);

class IspellPipe {
 public:
  // Both must outlive the pipe.
  IspellPipe(Speller& speller, PersonalList& personal,
             size_t limit = NearWords::kDefaultLimit)
      : speller_(speller), personal_(personal), limit_(limit) {}

  // Answers one line of input, given without its line feed: appends to
  // out what goes to standard output, to notes what goes to standard
  // error (whole lines).
  void answer(std::string_view line, std::string& out, std::string& notes);
  // At the end of the input: the personal list is saved.
  void finish(std::string& notes);

 private:
  void check(std::string_view line, size_t from, std::string& out);
  // Accepts word for the session: as given, in capitals, and in any
  // capitals when it has none.
  void accept(std::string_view word);
  bool accepted(std::string_view word);
  void add(std::string_view word, std::string& notes);
  void save(std::string& notes);

  Speller& speller_;
  PersonalList& personal_;
  size_t limit_;
  bool terse_ = false;
  // Accepted for this session: as given, in capitals, and in lower case
  // where any capitals will do.
  std::unordered_set<std::string> exact_;
  std::unordered_set<std::string> in_capitals_;
  std::unordered_set<std::string> any_case_;
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_ISPELL_PIPE_H_
