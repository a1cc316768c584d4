// The drive settings as read from an environment: each letter's first
// setting, empty ones marked as such, and nothing else that looks like one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drive_map.h"

namespace dorvant::testing {
namespace {

struct Expected {
  char letter;
  bool present;
  bool empty;
  std::string directory;
};

DriveMap read(std::vector<const char*> environment) {
  environment.push_back(nullptr);
  return DriveMap::from_settings(environment.data());
}

TEST(DriveMap, EachLetterTakesItsFirstSettingAndNothingElseCounts) {
  const DriveMap map = read({
      "HOME=/root",
      "DORVANT_DRIVE_A=/mnt/a",
      "DORVANT_DRIVE_B=",             // empty: named, no directory
      "DORVANT_DRIVE_A=/mnt/later",   // a second of one name: getenv's first
      "DORVANT_DRIVE_c=/lower",       // not a drive's name
      "DORVANT_DRIVE_DD=/two",        // nor this
      "DORVANT_DRIVE_E",              // no value at all
      "DORVANT_DRIVE_=/none",
      "XDORVANT_DRIVE_F=/prefixed",
      "DORVANT_DRIVE_Z=/z=with=signs",
      "DORVANT_DRIVE_G=",
      "DORVANT_DRIVE_G=/after-empty",
  });
  const Expected expected[] = {
      {'A', true, false, "/mnt/a"},  {'B', false, true, ""},
      {'C', false, false, ""},       {'D', false, false, ""},
      {'E', false, false, ""},       {'F', false, false, ""},
      {'G', false, true, ""},        {'Z', true, false, "/z=with=signs"},
  };
  for (const Expected& drive : expected) {
    SCOPED_TRACE(drive.letter);
    const int slot = drive.letter - 'A';
    EXPECT_EQ(map.present[slot], drive.present);
    EXPECT_EQ(map.empty[slot], drive.empty);
    EXPECT_EQ(map.directory[slot], drive.directory);
  }
  int set = 0;
  for (int slot = 0; slot < 26; ++slot) set += map.present[slot] + map.empty[slot];
  EXPECT_EQ(set, 4);  // A, B, G and Z alone
}

TEST(DriveMap, TheProcesssEnvironmentIsReadAsGetenvReadsIt) {
  ::setenv("DORVANT_DRIVE_Q", "/from/the/environment", 1);
  ::setenv("DORVANT_DRIVE_R", "", 1);
  ::unsetenv("DORVANT_DRIVE_S");
  const DriveMap map = DriveMap::from_environment();
  EXPECT_TRUE(map.present['Q' - 'A']);
  EXPECT_EQ(map.directory['Q' - 'A'], "/from/the/environment");
  EXPECT_TRUE(map.empty['R' - 'A']);
  EXPECT_FALSE(map.present['R' - 'A']);
  EXPECT_FALSE(map.present['S' - 'A'] || map.empty['S' - 'A']);
  ::unsetenv("DORVANT_DRIVE_Q");
  ::unsetenv("DORVANT_DRIVE_R");
}

}  // namespace
}  // namespace dorvant::testing
