#include "platform/drive_map.h"

#include <cstdlib>

namespace dorvant {

std::string DriveMap::setting_name(char letter) {
  return std::string("DORVANT_DRIVE_") + letter;
}

DriveMap DriveMap::from_environment() {
  DriveMap map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char* value = std::getenv(setting_name(letter).c_str());
    if (value == nullptr) continue;
    if (value[0] == '\0') {
      map.empty[letter - 'A'] = true;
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
