// The power loss of the in-memory files: what a flush made durable stays,
// the rest is lost unless the system had written it back.
#include "support/memory_platform.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace dorvant::testing {
namespace {

// A failed write ends this helper alone, so the case that called it runs on to its own checks. The
// size is narrowed to 16 bits, so a text must stay below 65536 bytes.
void put(File& file, const std::string& bytes) {
  ASSERT_TRUE(file.write(reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint16_t>(bytes.size()))
                  .ok());
}

// The files a case opens stay open through the power loss, which must
// leave none of them open.
using OpenFiles = std::deque<File>;

// Moves the file into open and returns a reference to it there. A deque keeps references to its
// elements valid when more are pushed at the end, so a case can go on using one file after opening
// the next. A failed open is reported, but its file is stored all the same, so the reference has
// something to refer to.
File& opened(OpenFiles& open, const Status& status, File file) {
  EXPECT_TRUE(status.ok()) << status.describe();
  open.push_back(std::move(file));
  return open.back();
}

File& open_kept(MemoryPlatform& memory, OpenFiles& open, const char* name) {
  FileKind found;
  File file;
  const Status status = memory.open_write_keep(name, 0644, &found, &file);
  return opened(open, status, std::move(file));
}

File& open_written(MemoryPlatform& memory, OpenFiles& open,
                   const char* name) {
  File file;
  const Status status = memory.open_write(name, &file);
  return opened(open, status, std::move(file));
}

TEST(MemoryPlatformPowerLoss, KeepsWhatWasFlushedAndWhatWasWrittenBack) {
  struct Case {
    const char* what;
    std::function<void(MemoryPlatform&, OpenFiles&)> act;
    bool directory_written_back;
    const char* data_written_back;  // a file's name, or ""
    // KALDER.DIC and NEW.TMP afterwards; "-" for no file.
    std::string dictionary;
    std::string created;
    std::vector<std::string> unflushed;
    // Whether a name was created or removed without a flush of its directory, as seen before the
    // power goes.
    bool directory_unflushed;
  } cases[] = {
      {"written, not flushed",
       [](MemoryPlatform& m, OpenFiles& o) {
         File& f = open_kept(m, o, "KALDER.DIC");
         // The handle keeps the old text, so the position has to go to its end for +more to land
         // behind it.
         EXPECT_TRUE(f.seek(0, SeekFrom::kEnd).ok());
         put(f, "+more");
       },
       false, "", "old", "-", {"KALDER.DIC"}, false},
      {"emptied through a kept handle, not flushed",
       [](MemoryPlatform& m, OpenFiles& o) {
         EXPECT_TRUE(open_kept(m, o, "KALDER.DIC").truncate().ok());
       },
       false, "", "old", "-", {"KALDER.DIC"}, false},
      {"emptied and written through a kept handle, written back",
       [](MemoryPlatform& m, OpenFiles& o) {
         File& f = open_kept(m, o, "KALDER.DIC");
         put(f, "longer");
         // Emptying must also bring the write position back to the start: the expected text is new
         // alone, not new behind the six bytes of longer.
         EXPECT_TRUE(f.truncate().ok());
         put(f, "new");
       },
       false, "KALDER.DIC", "new", "-", {"KALDER.DIC"}, false},
      {"created through a kept handle and flushed, its directory not",
       [](MemoryPlatform& m, OpenFiles& o) {
         File& f = open_kept(m, o, "NEW.TMP");
         put(f, "data");
         EXPECT_TRUE(f.flush().ok());
       },
       false, "", "old", "-", {}, true},
      {"written and flushed, then written again",
       [](MemoryPlatform& m, OpenFiles& o) {
         File& f = open_written(m, o, "KALDER.DIC");
         put(f, "new");
         EXPECT_TRUE(f.flush().ok());
         put(f, "er");
       },
       false, "", "new", "-", {"KALDER.DIC"}, false},
      {"emptied by a truncating open, not flushed",
       [](MemoryPlatform& m, OpenFiles& o) {
         open_written(m, o, "KALDER.DIC");
       },
       false, "", "old", "-", {"KALDER.DIC"}, false},
      {"emptied, the emptying written back",
       [](MemoryPlatform& m, OpenFiles& o) {
         open_written(m, o, "KALDER.DIC");
       },
       false, "KALDER.DIC", "", "-", {"KALDER.DIC"}, false},
      {"created and flushed, its directory not",
       [](MemoryPlatform& m, OpenFiles& o) {
         File& f = open_written(m, o, "NEW.TMP");
         put(f, "data");
         // The flush makes the four bytes durable but not the name that leads to them, so after
         // the loss there is no NEW.TMP at all.
         EXPECT_TRUE(f.flush().ok());
       },
       false, "", "old", "-", {}, true},
      {"created, its directory flushed, its data not",
       [](MemoryPlatform& m, OpenFiles& o) {
         put(open_written(m, o, "C:NEW.TMP"), "data");
         // Here the name lasts and the data does not, which leaves an empty file. The drive prefix
         // is dropped in the report: the unflushed file is listed as NEW.TMP.
         EXPECT_TRUE(m.flush_directory("C:NEW.TMP").ok());
       },
       false, "", "old", "", {"NEW.TMP"}, false},
      {"created, both flushed",
       [](MemoryPlatform& m, OpenFiles& o) {
         File& f = open_written(m, o, "NEW.TMP");
         put(f, "data");
         EXPECT_TRUE(f.flush().ok());
         EXPECT_TRUE(m.flush_directory("NEW.TMP").ok());
       },
       false, "", "old", "data", {}, false},
      {"created, the directory written back",
       [](MemoryPlatform& m, OpenFiles& o) { open_written(m, o, "NEW.TMP"); },
       true, "", "old", "", {}, true},
      {"removed, the directory not flushed",
       [](MemoryPlatform& m, OpenFiles&) {
         // A removal changes the directory alone, so no file counts as unflushed and the old text
         // comes back with the name.
         EXPECT_TRUE(m.remove("KALDER.DIC").ok());
       },
       false, "", "old", "-", {}, true},
      {"removed, the directory flushed",
       [](MemoryPlatform& m, OpenFiles& o) {
         EXPECT_TRUE(m.remove("KALDER.DIC").ok());
         EXPECT_TRUE(open_written(m, o, "NEW.TMP").close().ok());
         // Flushing the directory by way of NEW.TMP settles the removal of KALDER.DIC too, since
         // both names lie in it. Nothing was written to NEW.TMP, so it has no data left to flush.
         EXPECT_TRUE(m.flush_directory("NEW.TMP").ok());
       },
       false, "", "-", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform memory;
    // Text put straight into the map counts as already on the disk, which is why a loss falls back
    // to old.
    memory.files()["KALDER.DIC"] = "old";
    OpenFiles open;
    c.act(memory, open);
    // Asked before the loss, since afterwards both must report nothing.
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
