/*
 * Exercises the portable file helpers: telling files from folders, reading whole files, creating
 * parent folders, replacing files through WriteFileAtomically, and finding and removing temporary
 * files left by saves that never finished. Each test works in its own TempFolder, so an entry
 * count of one shows that a save left no temporary file behind. A temporary file is named with a
 * dot, the target's name, the writer's process id, a counter and ".tmp". WriterOfTemporaryFile
 * reads the id back from such a name, and RemoveAbandonedTemporaryFiles deletes only those whose
 * writer IsProcessGone reports as ended. Failures are reported as a fixed phrase followed by the
 * path.
 */
#include "binding/file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "tests/binding/temp_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/file_access.h"

namespace Varn {
namespace {

using ::testing::StartsWith;
using yaml_test::TempFolder;

TEST(FileSystemTest, TellsFilesFromFolders) {
  TempFolder folder;
  std::string file = folder.File("file");
  TempFolder::Write(file, "x");
  EXPECT_TRUE(IsExistingFile(file));
  EXPECT_FALSE(IsExistingFile(folder.path()));
  EXPECT_FALSE(IsExistingFile(folder.File("missing")));
}

TEST(FileSystemTest, ReadsWholeFiles) {
  TempFolder folder;
  std::string file = folder.File("bytes");
  // The large size, the NUL at index 5 and the trailing carriage return would catch a reader that
  // stops early, stops at NUL or changes line ends.
  std::string bytes(200000, 'a');
  bytes[5] = '\0';
  bytes.back() = '\r';
  TempFolder::Write(file, bytes);
  // The buffer starts with text so the check shows that a read replaces it rather than appending.
  std::string contents = "stale";
  ASSERT_TRUE(ReadWholeFile(file, contents).IsOk());
  EXPECT_EQ(contents, bytes);

  std::string missing = folder.File("missing");
  FileStatus status = ReadWholeFile(missing, contents);
  EXPECT_EQ(status.Message(), "Couldn't open file: " + missing);
  // A failed read leaves the buffer empty, not holding the earlier contents.
  EXPECT_EQ(contents, "");
  // A folder gives a read error rather than an open error, and the message carries more detail
  // after the path.
  EXPECT_THAT(ReadWholeFile(folder.path(), contents).Message(),
              StartsWith("Couldn't read file: " + folder.path()));
}

TEST(FileSystemTest, CreatesMissingFolders) {
  TempFolder folder;
  std::string path = folder.File("a/b/c/file.yaml");
  ASSERT_TRUE(CreateParentFolders(path).IsOk());
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("a/b/c")));
  // Running it again on folders that already exist still succeeds, and a bare name has no parent
  // to create.
  EXPECT_TRUE(CreateParentFolders(path).IsOk());
  EXPECT_TRUE(CreateParentFolders("file-in-working-folder").IsOk());

  TempFolder::Write(folder.File("plain"), "x");
  // A regular file in the middle of the path blocks it, and the message names the first folder
  // that could not be made.
  EXPECT_THAT(CreateParentFolders(folder.File("plain/sub/file")).Message(),
              StartsWith("Couldn't create folder: " + folder.File("plain/sub")));
}

TEST(FileSystemTest, WritesNewAndExistingFiles) {
  TempFolder folder;
  std::string path = folder.File("out");
  ASSERT_TRUE(WriteFileAtomically(path, "first").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "first");
  // Empty contents are a valid save and leave an empty file.
  ASSERT_TRUE(WriteFileAtomically(path, "").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "");
  ASSERT_TRUE(WriteFileAtomically(path, "third").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "third");
  EXPECT_EQ(folder.EntryCount(), 1u);

  // A folder cannot be opened as the file to replace.
  EXPECT_EQ(WriteFileAtomically(folder.path(), "x").Message(),
            "Couldn't open file: " + folder.path());
}

// An owner-only copy is readable by its owner alone whether it is new or replaces a file that
// others could read.
TEST(FileSystemTest, WritesOwnerOnlyFiles) {
  TempFolder folder;
  std::string fresh = folder.File("fresh");
  std::string shared = folder.File("shared");
  TempFolder::Write(shared, "old");
  for (const std::string& path : {fresh, shared}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(WriteFileAtomically(path, "copy", FileAccess::kOwnerOnly).IsOk());
    EXPECT_EQ(TempFolder::Read(path), "copy");
    EXPECT_TRUE(Testing::IsOwnerOnly(path));
  }
}

TEST(FileSystemTest, NamesTheWriterOfTemporaryFiles) {
  struct Case {
    const char* name;
    std::optional<uint64_t> writer;
  };
  // An id is read only when the name starts with a dot, then has the exact target name, a decimal
  // id, a decimal counter and ".tmp" at the very end. UINT64_MAX is the largest id accepted, and
  // one more overflows and is refused.
  const Case cases[] = {
      {".prefs.yaml.123.4.tmp", 123},
      {".prefs.yaml.7.0.tmp", 7},
      {".prefs.yaml.18446744073709551615.1.tmp", UINT64_MAX},
      {".prefs.yaml.18446744073709551616.1.tmp", std::nullopt},
      {"prefs.yaml.123.4.tmp", std::nullopt},
      {".prefs.yaml.123.tmp", std::nullopt},
      {".prefs.yaml.123.4.tmp.bak", std::nullopt},
      {".prefs.yaml..4.tmp", std::nullopt},
      {".prefs.yaml.123..tmp", std::nullopt},
      {".prefs.yaml.-1.4.tmp", std::nullopt},
      {".prefs.yaml.12a.4.tmp", std::nullopt},
      {".prefs.yaml.123.4.5.tmp", std::nullopt},
      {".prefs.yaml.corrupt.123.4.tmp", std::nullopt},
      {".prefs.yml.123.4.tmp", std::nullopt},
      {".prefs.yaml", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriterOfTemporaryFile(c.name, "prefs.yaml"), c.writer);
  }
}

// Only a save whose process has ended is abandoned: a running process may be about to rename
// its file, and a name of another pattern may be anybody's.
TEST(FileSystemTest, RemovesOnlyTheTemporaryFilesOfEndedWriters) {
  const uint64_t ended = Testing::FinishedProcessId();
  // Zero would not do, because IsProcessGone(0) is false.
  ASSERT_NE(ended, 0u);
  const uint64_t self = Testing::ThisProcessId();
  EXPECT_TRUE(IsProcessGone(ended));
  EXPECT_FALSE(IsProcessGone(self));
  // Zero is never reported as gone, so no file naming it counts as abandoned.
  EXPECT_FALSE(IsProcessGone(0));

  TempFolder folder;
  const std::string prefs = folder.File("prefs.yaml");
  TempFolder::Write(prefs, "kept");
  const std::string dead = std::to_string(ended), alive = std::to_string(self);
  const std::set<std::string> abandoned = {".prefs.yaml." + dead + ".3.tmp",
                                           ".prefs.yaml." + dead + ".4.tmp"};
  std::set<std::string> others = {"prefs.yaml",
                                  ".prefs.yaml." + alive + ".5.tmp",
                                  ".other.yaml." + dead + ".1.tmp",
                                  "prefs.yaml." + dead + ".1.tmp",
                                  ".prefs.yaml." + dead + ".1.tmp.bak",
                                  ".prefs.yaml.corrupt." + dead + ".1.tmp"};
  for (const std::string& name : abandoned) TempFolder::Write(folder.File(name), "half");
  for (const std::string& name : others) {
    // prefs.yaml already holds "kept", so it is not written again.
    if (name != "prefs.yaml") TempFolder::Write(folder.File(name), "theirs");
  }
  const std::string named_folder = ".prefs.yaml." + dead + ".9.tmp";
  // A folder whose name fits the pattern is left alone, because only files are removed.
  std::filesystem::create_directory(folder.File(named_folder));
  others.insert(named_folder);

  // The result is the count of files removed, two here.
  EXPECT_EQ(RemoveAbandonedTemporaryFiles(prefs), abandoned.size());
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, others);
  EXPECT_EQ(TempFolder::Read(prefs), "kept");
  // A second run finds nothing left to remove, and a folder that does not exist yields zero rather
  // than an error.
  EXPECT_EQ(RemoveAbandonedTemporaryFiles(prefs), 0u);
  EXPECT_EQ(RemoveAbandonedTemporaryFiles(folder.File("missing/prefs.yaml")), 0u);
}

}  // namespace
}  // namespace Varn
