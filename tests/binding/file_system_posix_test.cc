// What POSIX file systems add: symbolic links and permission bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "binding/file_system.h"
#include "tests/binding/temp_folder.h"
#include "tests/support/child_process.h"

namespace Varn {
namespace {

using yaml_test::TempFolder;

// IsExistingFile follows links. A link to a regular file counts as a file, while a dangling link,
// a folder and a missing name do not. Link targets are resolved from the link's own folder, so
// "file" names its sibling.
TEST(FileSystemTest, TellsFilesFromLinks) {
  TempFolder folder;
  std::string file = folder.File("file");
  TempFolder::Write(file, "x");
  std::string dangling = folder.File("dangling");
  // "nowhere" names nothing in the folder, so this link dangles.
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  std::string link = folder.File("link");
  ASSERT_EQ(symlink("file", link.c_str()), 0);

  EXPECT_TRUE(IsExistingFile(file));
  EXPECT_TRUE(IsExistingFile(link));
  EXPECT_FALSE(IsExistingFile(folder.path()));
  EXPECT_FALSE(IsExistingFile(dangling));
  EXPECT_FALSE(IsExistingFile(folder.File("missing")));
}

// Saving through a link replaces the file it names; the link itself stays a link.
TEST(FileSystemTest, ReplacesTheTargetOfLinks) {
  TempFolder folder;
  std::filesystem::create_directory(folder.File("real"));
  std::string target = folder.File("real/prefs.yaml");
  TempFolder::Write(target, "old");
  std::string link = folder.File("prefs.yaml");
  ASSERT_EQ(symlink("real/prefs.yaml", link.c_str()), 0);
  std::string chained = folder.File("chained.yaml");
  // This link holds the absolute path of another link, so a save through it must follow two links
  // to reach the real file.
  ASSERT_EQ(symlink(link.c_str(), chained.c_str()), 0);

  ASSERT_TRUE(WriteFileAtomically(link, "new").IsOk());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(TempFolder::Read(target), "new");

  ASSERT_TRUE(WriteFileAtomically(chained, "newer").IsOk());
  EXPECT_TRUE(std::filesystem::is_symlink(chained));
  EXPECT_EQ(TempFolder::Read(target), "newer");

  std::string dangling = folder.File("dangling.yaml");
  // The target's folder exists but the file does not, so the save creates the file the link names
  // and leaves the link in place.
  ASSERT_EQ(symlink("real/created.yaml", dangling.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dangling, "made").IsOk());
  EXPECT_EQ(TempFolder::Read(folder.File("real/created.yaml")), "made");

  // A link that names itself never resolves, and the save reports it as a failure to open the path
  // as given.
  std::string loop = folder.File("loop");
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  EXPECT_EQ(WriteFileAtomically(loop, "x").Message(), "Couldn't open file: " + loop);
}

TEST(FileSystemTest, KeepsPermissionBits) {
  TempFolder folder;
  std::string path = folder.File("private");
  TempFolder::Write(path, "old");
  // The mode is set by hand so the check can see whether the replacement copies the old file's
  // bits rather than taking the defaults of a new file. Masking with 07777 drops the file-type
  // bits.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "new").IsOk());
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(FileSystemTest, OwnerOnlyIsMode0600) {
  TempFolder folder;
  std::string shared = folder.File("shared");
  TempFolder::Write(shared, "old");
  // The file starts readable and writable by all, so kOwnerOnly has to narrow existing bits, not
  // just keep them.
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  ASSERT_TRUE(WriteFileAtomically(shared, "copy", FileAccess::kOwnerOnly).IsOk());
  struct stat info;
  ASSERT_EQ(stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A save through a link leaves its temporary file beside the file the link names, so that is
// where abandoned ones are looked for.
TEST(FileSystemTest, RemovesAbandonedTemporaryFilesBesideTheTargetOfLinks) {
  TempFolder folder;
  std::filesystem::create_directory(folder.File("real"));
  TempFolder::Write(folder.File("real/prefs.yaml"), "x");
  const std::string link = folder.File("prefs.yaml");
  ASSERT_EQ(symlink("real/prefs.yaml", link.c_str()), 0);
  // The writer id comes from a process that has ended, so this name matches the pattern of an
  // abandoned save beside the real file.
  const std::string name = ".prefs.yaml." + std::to_string(Testing::FinishedProcessId()) + ".0.tmp";
  TempFolder::Write(folder.File("real/" + name), "half");
  EXPECT_EQ(RemoveAbandonedTemporaryFiles(link), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("real/" + name)));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Processes of other users answer EPERM, and an ended child nobody has waited for still holds
// its id: neither is gone.
TEST(FileSystemTest, OtherUsersProcessesAndUnreapedChildrenAreNotGone) {
  // Process 1 exists for as long as the system runs, so it is never gone, whoever owns it.
  EXPECT_FALSE(IsProcessGone(1));
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // The pause lets the child exit before the check. Whether or not it has exited yet, its id stays
  // taken until waitpid reaps it.
  usleep(20000);
  EXPECT_FALSE(IsProcessGone(static_cast<uint64_t>(child)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(IsProcessGone(static_cast<uint64_t>(child)));
}

}  // namespace
}  // namespace Varn
