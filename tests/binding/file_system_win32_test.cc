// What Windows adds: UTF-8 paths that must reach the "W" functions as UTF-16, backslashes, and
// files that another program holds open while a save replaces them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "binding/file_system.h"
#include "binding/wide_text_win32.h"
#include "tests/binding/temp_folder.h"

namespace Varn {
namespace {

using ::testing::StartsWith;
using yaml_test::TempFolder;

// A handle on `path` that shares reading only, as a virus scanner's does: while it is open, the
// file can be neither replaced nor deleted.
HANDLE HoldOpen(const std::string& path) {
  return CreateFileW(Win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileSystemWin32Test, NonAsciiFoldersAndBackslashes) {
  TempFolder folder;
  // "C:\Spiele\Zék" as a player's installation folder might be named; the path mixes both
  // separators as the client's own code does.
  std::string install = folder.path() + "\\Spiele\\Z\xC3\xA9k";
  std::string file = install + "\\Config/QEVLocalPreferences.yaml";
  ASSERT_TRUE(CreateParentFolders(file).IsOk());
  ASSERT_TRUE(WriteFileAtomically(file, "a: 1\n").IsOk());
  EXPECT_TRUE(IsExistingFile(file));
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(file, contents).IsOk());
  EXPECT_EQ(contents, "a: 1\n");

  // The folder carries the name in UTF-16, not its UTF-8 bytes read in the ANSI code page.
  std::filesystem::path wide = std::filesystem::path(Win32::Widen(folder.path())) / L"Spiele" /
                               L"Z\u00e9k" / L"Config" / L"QEVLocalPreferences.yaml";
  EXPECT_TRUE(std::filesystem::is_regular_file(wide));
  EXPECT_EQ(folder.EntryCount(), 1u);
}

// A scanner that holds the file for a moment delays the save; the save does not fail.
TEST(FileSystemWin32Test, RetriesWhileAnotherHandleHoldsTheFile) {
  TempFolder folder;
  std::string path = folder.File("prefs.yaml");
  TempFolder::Write(path, "old");
  HANDLE held = HoldOpen(path);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CloseHandle(held);
  });
  FileStatus status = WriteFileAtomically(path, "new");
  release.join();
  EXPECT_TRUE(status.IsOk()) << status.Message();
  EXPECT_EQ(TempFolder::Read(path), "new");
  EXPECT_EQ(folder.EntryCount(), 1u);
}

// A handle that stays open is a failure, with the old file whole and no temporary file left.
TEST(FileSystemWin32Test, GivesUpOnAFileHeldForGood) {
  TempFolder folder;
  std::string path = folder.File("prefs.yaml");
  TempFolder::Write(path, "old");
  HANDLE held = HoldOpen(path);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileStatus status = WriteFileAtomically(path, "new");
  CloseHandle(held);
  EXPECT_FALSE(status.IsOk());
  EXPECT_THAT(status.Message(), StartsWith("Couldn't replace file: " + path + " ("));
  EXPECT_EQ(TempFolder::Read(path), "old");
  EXPECT_EQ(folder.EntryCount(), 1u);
}

}  // namespace
}  // namespace Varn
