// The ELF library's dynamic symbol table, as nm reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace Varn::Host {
namespace {

constexpr const char* kLibrary = ZEK_SETTINGS_LIBRARY;
constexpr const char* kEntry = "load_zek_settings";

// Lists only the defined entries of the dynamic symbol table, so the name set holds every symbol
// the library exports and must equal the single entry name.
TEST(PluginLibraryTest, ExportsOnlyItsEntry) {
  std::string command = std::string(ZEK_NM) + " -D --defined-only " + kLibrary;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // Each nm line is read as address, kind and name; a line with fewer than three fields adds
    // nothing to the set.
    if (fields >> address >> kind >> name) names.insert(name);
  }
  // A nonzero close status means nm failed, so an empty or partial set is not judged as the
  // library's exports.
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(names, std::set<std::string>{kEntry});
}

}  // namespace
}  // namespace Varn::Host
