// Drive letters on a system without them: which directory a letter selects.
//
// The letter X selects the directory named by DORVANT_DRIVE_X; C without such
// a setting selects the current directory; any other letter without a
// setting is a drive that does not exist.
#ifndef DORVANT_PLATFORM_DRIVE_MAP_H_
#define DORVANT_PLATFORM_DRIVE_MAP_H_

#include <string>

namespace dorvant {

struct DriveMap {
  bool present[26] = {};
  std::string directory[26];
  // Set to the empty string: no directory, as if not set, but named as
  // empty when the drive is found missing.
  bool empty[26] = {};

  // Reads the DORVANT_DRIVE_A .. DORVANT_DRIVE_Z settings.
  static DriveMap from_environment();
  // The same settings from an environment of NAME=VALUE entries ended by a
  // null pointer; of two entries of one name the first counts, as getenv
  // would find it.
  static DriveMap from_settings(const char* const* environment);

  // The setting that names the directory of drive letter.
  static std::string setting_name(char letter);

  void set(char letter, const std::string& dir);
  // The path that a file name stands for, relative names below base. A name
  // that begins with a letter and a colon uses that drive. Returns false for
  // a drive that does not exist.
  bool resolve(const std::string& base, const char* name,
               std::string* path) const;
};

}  // namespace dorvant

#endif  // DORVANT_PLATFORM_DRIVE_MAP_H_
