/*
 * Builds a table of 26 drive slots from the environment and turns file names into paths by it.
 * from_settings fills the table once through set, and resolve afterwards only reads it, with join
 * putting directory and name together.
 */
#include "platform/drive_map.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

extern char** environ;  // POSIX: the process's environment

namespace dorvant {

std::string DriveMap::setting_name(char letter) {
  return std::string("DORVANT_DRIVE_") + letter;
}

DriveMap DriveMap::from_environment() { return from_settings(environ); }

DriveMap DriveMap::from_settings(const char* const* environment) {
  // One pass over the environment, not a search of it for each letter:
  // a run pays for this at its start.
  constexpr std::string_view kPrefix = "DORVANT_DRIVE_";
  DriveMap map;
  bool seen[26] = {};
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    const char* setting = *entry;
    if (std::strncmp(setting, kPrefix.data(), kPrefix.size()) != 0) continue;
    const char letter = setting[kPrefix.size()];
    // The tests run left to right, so an entry that ends right after the prefix fails on its NUL
    // before the next byte is read.
    if (letter < 'A' || letter > 'Z' || setting[kPrefix.size() + 1] != '=') {
      continue;
    }
    const int slot = letter - 'A';
    // An empty first entry takes the slot too, so a later duplicate with a value is ignored.
    if (seen[slot]) continue;
    seen[slot] = true;
    const char* value = setting + kPrefix.size() + 2;
    if (value[0] == '\0') {
      map.empty[slot] = true;
    } else {
      map.set(letter, value);
    }
  }
  return map;
}

void DriveMap::set(char letter, const std::string& dir) {
  int slot = letter - 'A';
  if (slot < 0 || slot >= 26) return;
  present[slot] = true;
  directory[slot] = dir;
}

static std::string join(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool DriveMap::resolve(const std::string& base, const char* name,
                       std::string* path) const {
  char first = name[0];
  if (first != '\0' && name[1] == ':') {
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
    int slot = first - 'A';
    if (slot < 0 || slot >= 26) return false;
    // An empty setting leaves present false: C then falls back to base, and another letter fails.
    // With D set to /data, "d:X.DIC" gives "/data/X.DIC".
    if (present[slot]) {
      *path = join(directory[slot], name + 2);
    } else if (first == 'C') {
      *path = join(base, name + 2);
    } else {
      return false;
    }
    return true;
  }
  *path = join(base, name);
  return true;
}

}  // namespace dorvant
