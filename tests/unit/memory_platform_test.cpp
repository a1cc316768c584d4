// The power loss of the in-memory files: what a flush made durable stays,
// the rest is lost unless the system had written it back.
#include "support/memory_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dorvant::testing {
namespace {

void put(MemoryPlatform& memory, Handle handle, const std::string& bytes) {
  ASSERT_EQ(memory.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint16_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
}

Handle open_kept(MemoryPlatform& memory, const char* name) {
  FileKind found;
  return memory.open_write_keep(name, 0644, &found);
}

TEST(MemoryPlatformPowerLoss, KeepsWhatWasFlushedAndWhatWasWrittenBack) {
  struct Case {
    const char* what;
    std::function<void(MemoryPlatform&)> act;
    bool directory_written_back;
    const char* data_written_back;  // a file's name, or ""
    // KALDER.DIC and NEW.TMP afterwards; "-" for no file.
    std::string dictionary;
    std::string created;
    std::vector<std::string> unflushed;
    bool directory_unflushed;
  } cases[] = {
      {"written, not flushed",
       [](MemoryPlatform& m) {
         const Handle h = open_kept(m, "KALDER.DIC");
         m.seek(h, 0, SeekFrom::kEnd);
         put(m, h, "+more");
       },
       false, "", "old", "-", {"KALDER.DIC"}, false},
      {"emptied through a kept handle, not flushed",
       [](MemoryPlatform& m) { m.truncate(open_kept(m, "KALDER.DIC")); },
       false, "", "old", "-", {"KALDER.DIC"}, false},
      {"emptied and written through a kept handle, written back",
       [](MemoryPlatform& m) {
         const Handle h = open_kept(m, "KALDER.DIC");
         put(m, h, "longer");
         m.truncate(h);
         put(m, h, "new");
       },
       false, "KALDER.DIC", "new", "-", {"KALDER.DIC"}, false},
      {"created through a kept handle and flushed, its directory not",
       [](MemoryPlatform& m) {
         const Handle h = open_kept(m, "NEW.TMP");
         put(m, h, "data");
         m.flush_to_disk(h);
       },
       false, "", "old", "-", {}, true},
      {"written and flushed, then written again",
       [](MemoryPlatform& m) {
         const Handle h = m.open_write("KALDER.DIC");
         put(m, h, "new");
         m.flush_to_disk(h);
         put(m, h, "er");
       },
       false, "", "new", "-", {"KALDER.DIC"}, false},
      {"emptied by a truncating open, not flushed",
       [](MemoryPlatform& m) { m.open_write("KALDER.DIC"); },
       false, "", "old", "-", {"KALDER.DIC"}, false},
      {"emptied, the emptying written back",
       [](MemoryPlatform& m) { m.open_write("KALDER.DIC"); },
       false, "KALDER.DIC", "", "-", {"KALDER.DIC"}, false},
      {"created and flushed, its directory not",
       [](MemoryPlatform& m) {
         const Handle h = m.open_write("NEW.TMP");
         put(m, h, "data");
         m.flush_to_disk(h);
       },
       false, "", "old", "-", {}, true},
      {"created, its directory flushed, its data not",
       [](MemoryPlatform& m) {
         const Handle h = m.open_write("C:NEW.TMP");
         put(m, h, "data");
         m.platform().flush_directory("C:NEW.TMP");
       },
       false, "", "old", "", {"NEW.TMP"}, false},
      {"created, both flushed",
       [](MemoryPlatform& m) {
         const Handle h = m.open_write("NEW.TMP");
         put(m, h, "data");
         m.flush_to_disk(h);
         m.platform().flush_directory("NEW.TMP");
       },
       false, "", "old", "data", {}, false},
      {"created, the directory written back",
       [](MemoryPlatform& m) { m.open_write("NEW.TMP"); },
       true, "", "old", "", {}, true},
      {"removed, the directory not flushed",
       [](MemoryPlatform& m) { m.platform().remove("KALDER.DIC"); },
       false, "", "old", "-", {}, true},
      {"removed, the directory flushed",
       [](MemoryPlatform& m) {
         m.platform().remove("KALDER.DIC");
         const Handle h = m.open_write("NEW.TMP");
         m.close(h);
         m.platform().flush_directory("NEW.TMP");
       },
       false, "", "-", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform memory;
    memory.files()["KALDER.DIC"] = "old";
    c.act(memory);
    EXPECT_EQ(memory.unflushed_files(), c.unflushed);
    EXPECT_EQ(memory.directory_unflushed(), c.directory_unflushed);
    WrittenBack written_back;
    written_back.directory = c.directory_written_back;
    if (*c.data_written_back != '\0') {
      written_back.data.insert(c.data_written_back);
    }
    memory.lose_power(written_back);
    const auto state = [&memory](const std::string& name) {
      return memory.exists(name) ? memory.contents(name) : std::string("-");
    };
    EXPECT_EQ(state("KALDER.DIC"), c.dictionary);
    EXPECT_EQ(state("NEW.TMP"), c.created);
    EXPECT_EQ(memory.open_handles(), 0);
    // What is left is on the disk: a second loss changes nothing.
    EXPECT_TRUE(memory.unflushed_files().empty());
    EXPECT_FALSE(memory.directory_unflushed());
  }
}

}  // namespace
}  // namespace dorvant::testing
