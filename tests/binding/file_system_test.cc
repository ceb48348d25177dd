#include "binding/file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/binding/temp_folder.h"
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
  std::string bytes(200000, 'a');
  bytes[5] = '\0';
  bytes.back() = '\r';
  TempFolder::Write(file, bytes);
  std::string contents = "stale";
  ASSERT_TRUE(ReadWholeFile(file, contents).IsOk());
  EXPECT_EQ(contents, bytes);

  std::string missing = folder.File("missing");
  FileStatus status = ReadWholeFile(missing, contents);
  EXPECT_EQ(status.Message(), "Couldn't open file: " + missing);
  EXPECT_EQ(contents, "");
  EXPECT_THAT(ReadWholeFile(folder.path(), contents).Message(),
              StartsWith("Couldn't read file: " + folder.path()));
}

TEST(FileSystemTest, CreatesMissingFolders) {
  TempFolder folder;
  std::string path = folder.File("a/b/c/file.yaml");
  ASSERT_TRUE(CreateParentFolders(path).IsOk());
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("a/b/c")));
  EXPECT_TRUE(CreateParentFolders(path).IsOk());
  EXPECT_TRUE(CreateParentFolders("file-in-working-folder").IsOk());

  TempFolder::Write(folder.File("plain"), "x");
  EXPECT_THAT(CreateParentFolders(folder.File("plain/sub/file")).Message(),
              StartsWith("Couldn't create folder: " + folder.File("plain/sub")));
}

TEST(FileSystemTest, WritesNewAndExistingFiles) {
  TempFolder folder;
  std::string path = folder.File("out");
  ASSERT_TRUE(WriteFileAtomically(path, "first").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "first");
  ASSERT_TRUE(WriteFileAtomically(path, "").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "");
  ASSERT_TRUE(WriteFileAtomically(path, "third").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "third");
  EXPECT_EQ(folder.EntryCount(), 1u);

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

}  // namespace
}  // namespace Varn
