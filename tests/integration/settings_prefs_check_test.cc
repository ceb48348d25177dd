// `zek-prefs check` and the plugin, given the same local file, must agree on whether it loads and
// on which categories are announced.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/integration/settings_fixture.h"
#include "tests/support/child_process.h"

namespace Varn::Host::settings_test {
namespace {

// The same relative path is written under the install folder and handed to the check tool, so the
// tool and the plugin read one file.
constexpr char kLocalFile[] = "Config/QEVLocalPreferences.yaml";

// Exit status and captured output of one run of the check tool.
struct CheckRun {
  int status = -1;
  std::string out;
};

// Runs the check tool with the arguments `check` and `file`, and keeps only its exit status and
// output.
CheckRun RunCheck(const std::string& file, const std::string& scratch) {
  Testing::ProcessRun process = Testing::RunProcess(ZEK_PREFS_PATH, {"check", file}, "", scratch);
  return CheckRun{process.status, process.out};
}

// The categories a check report says are never announced.
std::set<std::string> Unannounced(const std::string& report) {
  // Collects names into a set, so a category warned about twice counts once.
  std::set<std::string> names;
  const std::string marker = "warning: category \"";
  // Searching again from `at + 1` visits every occurrence of the marker in the report.
  for (size_t at = report.find(marker); at != std::string::npos; at = report.find(marker, at + 1)) {
    const size_t start = at + marker.size();
    // The name runs from just after the marker to the next quote.
    const size_t end = report.find('"', start);
    // Only warnings that continue with `" has no "data" memb` count. For `warning: category
    // "audio" has no "data" member`, this yields `audio`, and other warnings that share the marker
    // are skipped.
    if (report.compare(end, 20, "\" has no \"data\" memb") == 0) {
      names.insert(report.substr(start, end - start));
    }
  }
  return names;
}

// One file's text and what both readers must report about it: whether it loads, which categories
// the plugin announces and which the check tool warns about.
struct AgreementCase {
  const char* name;
  const char* text;
  bool loads;
  std::set<std::string> announced;
  std::set<std::string> unannounced;
};
// Cases print as their names in test listings.
void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }

class SettingsPrefsCheckTest : public SettingsFixture,
                               public testing::WithParamInterface<AgreementCase> {};

// The check tool runs before the plugin starts, and both see the file exactly as written.
TEST_P(SettingsPrefsCheckTest, AgreesWithThePlugin) {
  const AgreementCase& c = GetParam();
  WriteFile(InstallPath(kLocalFile), c.text);
  const CheckRun check = RunCheck(InstallPath(kLocalFile), InstallPath(""));
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());

  std::set<std::string> announced;
  // Only v1 local event URIs are counted, and the category is what follows the prefix.
  for (const PublishedEvent& event : Events()) {
    const std::string prefix = "/zek-settings/v1/local/";
    if (event.uri.starts_with(prefix)) announced.insert(event.uri.substr(prefix.size()));
  }
  // A start must record exactly one telemetry name, and which one depends on whether the file
  // loaded.
  const std::string outcome =
      c.loads ? "load_qev_preferences_succeeded_local" : "load_qev_preferences_failed__local";
  EXPECT_EQ(TelemetryNames(), std::vector<std::string>{outcome});
  EXPECT_EQ(announced, c.announced);

  // The tool must exit 0 on a file that loads and 1 otherwise. Its output is printed when a check
  // fails.
  EXPECT_EQ(check.status, c.loads ? 0 : 1) << check.out;
  EXPECT_EQ(Unannounced(check.out), c.unannounced) << check.out;
  // A report for a loading file contains `: ok, `, and a report for a failing one does not.
  EXPECT_EQ(check.out.find(": ok, ") != std::string::npos, c.loads) << check.out;
}

// "Good" uses CRLF line ends and two categories with data. "Broken" leaves a flow mapping
// unclosed, so nothing loads. "CategoryWithoutData" shows that a category lacking "data" and a
// bare scalar (`odd: 5`) are both warned about and not announced, while the file still loads.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsPrefsCheckTest,
    testing::Values(
        AgreementCase{"Good",
                      "audio:\r\n    data:\r\n        volume: 1\r\n    schemaVersion: 3\r\n"
                      "hud:\r\n    data: [1, 2]\r\n    schemaVersion: 1\r\n",
                      true,
                      {"audio", "hud"},
                      {}},
        AgreementCase{"Broken", "audio:\n    data: {volume: 1\n", false, {}, {}},
        AgreementCase{"CategoryWithoutData",
                      "audio:\n    schemaVersion: 3\nhud:\n    data: 1\nodd: 5\n",
                      true,
                      {"hud"},
                      {"audio", "odd"}}),
    [](const testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Varn::Host::settings_test
