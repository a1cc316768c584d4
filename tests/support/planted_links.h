// Symbolic links that another user plants under the names a program might
// write through: each points out of the directory, every second one at a
// file that holds someone else's bytes, the others at names that do not
// exist, so that following a link either changes a file or makes one.
#ifndef DORVANT_TESTS_SUPPORT_PLANTED_LINKS_H_
#define DORVANT_TESTS_SUPPORT_PLANTED_LINKS_H_

#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dorvant::testing {

class PlantedLinks {
 public:
  // Links go into directory as name_prefix followed by each number from
  // first to last; what they point to into outside.
  PlantedLinks(const std::string& directory, const std::string& name_prefix,
               long first, long last, const TempDir& outside);

  // The planted links that are no longer links to what they pointed at,
  // or whose file is no longer as it was (a file made where none was
  // counts): "" when none, else the first few, for a message.
  std::string disturbed() const;
  // The names of the links in their directory.
  std::set<std::string> names() const;
  // The files outside, as they are now; the same as before when nothing
  // was written through a link.
  std::vector<std::string> outside_now() const;
  const std::vector<std::string>& outside_before() const { return before_; }

 private:
  struct Link {
    std::string name;
    std::string points_to;
    std::string holds;  // "" for a file that does not exist
  };
  std::string directory_;
  const TempDir& outside_;
  std::vector<Link> links_;
  std::vector<std::string> before_;
};

// The names in a directory, "." and ".." left out, sorted.
std::vector<std::string> names_in(const std::string& directory);

}  // namespace dorvant::testing

#endif  // DORVANT_TESTS_SUPPORT_PLANTED_LINKS_H_
