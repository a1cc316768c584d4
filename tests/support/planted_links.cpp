/*
 * Plants numbered symbolic links that lead out of a directory and later tells whether anything was
 * written through them. The constructor makes the targets and links and then lists the outside
 * directory; disturbed() checks the links and targets again, and outside_now() lists the directory
 * afresh for comparison with that first list. The TempDir is held by reference, so it must outlive
 * the object.
 */
#include "support/planted_links.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace dorvant::testing {

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  // readdir gives names in no set order; sorted lists can be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

PlantedLinks::PlantedLinks(const std::string& directory,
                           const std::string& name_prefix, long first,
                           long last, const TempDir& outside)
    : directory_(directory), outside_(outside) {
  for (long n = first; n <= last; ++n) {
    const std::string number = std::to_string(n);
    Link link;
    link.name = name_prefix + number;
    // From 1 to 2, link 1 points at missing1, which is not made, and link 2 at file2, which is. An
    // empty holds marks the first kind for disturbed().
    if (n % 2 == 0) {
      link.points_to = outside.file("file" + number);
      link.holds = "someone else's file " + number;
      outside.write("file" + number, link.holds);
    } else {
      link.points_to = outside.file("missing" + number);
    }
    const std::string at = directory + "/" + link.name;
    if (symlink(link.points_to.c_str(), at.c_str()) != 0) {
      throw std::runtime_error("cannot plant a link at " + at);
    }
    links_.push_back(std::move(link));
  }
  before_ = outside_now();
}

std::string PlantedLinks::disturbed() const {
  std::string found;
  int count = 0;
  for (const Link& link : links_) {
    const std::string at = directory_ + "/" + link.name;
    char held[4096];
    const ssize_t length = readlink(at.c_str(), held, sizeof held);
    struct stat status;
    // readlink adds no terminating zero, so the text is built from its length. A dangling target
    // must still fail lstat, which would also notice a link made there.
    const bool intact =
        length > 0 &&
        std::string(held, static_cast<size_t>(length)) == link.points_to &&
        (link.holds.empty()
             ? lstat(link.points_to.c_str(), &status) != 0
             : read_file(link.points_to) == link.holds);
    if (intact) continue;
    // Three names at most are listed: five disturbed links give three names and " and 2 more".
    if (++count <= 3) found += (found.empty() ? "" : ", ") + link.name;
  }
  if (count > 3) found += " and " + std::to_string(count - 3) + " more";
  return found;
}

std::set<std::string> PlantedLinks::names() const {
  std::set<std::string> names;
  for (const Link& link : links_) names.insert(link.name);
  return names;
}

std::vector<std::string> PlantedLinks::outside_now() const {
  return names_in(outside_.path());
}

}  // namespace dorvant::testing
