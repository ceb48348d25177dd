// The DLL's export and import tables, read from the loaded image as the Windows loader reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "binding/wide_text_win32.h"

namespace Varn::Host {
namespace {

constexpr const char* kLibrary = ZEK_SETTINGS_LIBRARY;
constexpr const char* kEntry = "load_zek_settings";

class LoadedImage {
 public:
  // LoadLibraryW needs a wide path, so the name is widened first; module_ stays null on failure,
  // and Directory and At must not be called unless IsLoaded holds.
  LoadedImage() : module_(LoadLibraryW(Win32::Widen(kLibrary).c_str())) {}
  ~LoadedImage() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  bool IsLoaded() const { return module_ != nullptr; }
  // The module handle is the image base: e_lfanew is the offset of the NT headers, whose optional
  // header holds the data directories, indexed by IMAGE_DIRECTORY_ENTRY_* values.
  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module_);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(Base() + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[index];
  }
  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(Base() + rva);
  }

 private:
  const char* Base() const { return reinterpret_cast<const char*>(module_); }
  HMODULE module_;
};

// The cast to unsigned char keeps toupper defined for bytes above 127; upper-casing lets import
// names compare regardless of case.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

TEST(PluginLibraryTest, ExportsOnlyItsEntry) {
  LoadedImage image;
  ASSERT_TRUE(image.IsLoaded());
  const IMAGE_DATA_DIRECTORY& directory = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(directory.VirtualAddress, 0u);
  auto* exports = image.At<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
  std::set<std::string> names;
  // AddressOfNames is the RVA of an array of DWORD RVAs, each naming a null-terminated export
  // name.
  auto* name_table = image.At<DWORD>(exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(image.At<char>(name_table[i]));
  EXPECT_EQ(names, std::set<std::string>{kEntry});
  // NumberOfFunctions also counts exports that have only an ordinal, so an extra unnamed export
  // fails here.
  EXPECT_EQ(exports->NumberOfFunctions, 1u);
}

// A client ships the DLL alone: it may import only what every Windows has, never a compiler's
// runtime (libstdc++, libgcc, winpthread).
TEST(PluginLibraryTest, ImportsOnlySystemLibraries) {
  LoadedImage image;
  ASSERT_TRUE(image.IsLoaded());
  const IMAGE_DATA_DIRECTORY& directory = image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(directory.VirtualAddress, 0u);
  std::set<std::string> imported;
  // The descriptor array ends with an entry whose Name is 0.
  for (auto* entry = image.At<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress); entry->Name != 0;
       ++entry) {
    imported.insert(Upper(image.At<char>(entry->Name)));
  }
  const std::set<std::string> system = {"KERNEL32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL"};
  for (const std::string& name : imported) {
    // The Universal CRT's API sets are accepted by prefix rather than listed one by one.
    EXPECT_TRUE(system.count(name) == 1 || name.starts_with("API-MS-WIN-CRT-"))
        << name << " is not a system library";
  }
  // Without this, an empty import set would pass the loop above.
  EXPECT_EQ(imported.count("KERNEL32.DLL"), 1u);
}

}  // namespace
}  // namespace Varn::Host
