// A run with no requests applied reproduces the dictionary byte for byte.
#include <gtest/gtest.h>

#include "support/dictionary_image.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace dorvant::testing {
namespace {

// The list asks to add cat, which the second block already holds (63 61 74), so the rebuilt file
// has to match the old one. The answers c and n choose the drive and keep the list, hence the last
// check.
TEST(RunCopy, ReproducesDictionaryAndBackup) {
  TempDir dir;
  std::string dictionary = make_dictionary(
      {{729, from_hex("00 61 6E 74 00 62 6F 78")}, {2234, from_hex("00 63 61 74")}});
  dir.write("KALDER.DIC", dictionary);
  dir.write("KALDER.ADD", "A cat\n");
  ProcessResult result =
      run_process({dorvant_binary(), {}, dir.path(), "c\nn\n", false, {}});
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(dir.read("KALDER.DIC"), dictionary);
  EXPECT_EQ(dir.read("VESKOR.BAK"), dictionary);
  EXPECT_TRUE(dir.exists("KALDER.ADD"));
}

}  // namespace
}  // namespace dorvant::testing
