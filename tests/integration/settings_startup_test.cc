// Start-up of the settings plugin through the C entry: what it asks the host's services, in
// which order, the local file it loads and announces, and the paths it finds for the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/settings_fixture.h"

namespace Varn::Host::settings_test {
namespace {

constexpr uint32_t kGet = PLUGIN_METHOD_GET;
constexpr uint32_t kPatch = PLUGIN_METHOD_PATCH;
// The answer to a read of a local category that the file does not hold, as the first test expects.
constexpr char kDefault[] = R"({"data":null,"schemaVersion":0})";
// Relative to the install folder, and used both for writing files and for naming the expected one.
constexpr char kLocalFile[] = "Config/QEVLocalPreferences.yaml";
// The body every patch sends. Its category, "c" by default, appears in written files as `c:`.
constexpr char kSmallPatch[] = R"({"schemaVersion":1,"data":{"x":1}})";

class SettingsStartupTest : public SettingsFixture {
 protected:
  // Paths of every recorded call to the host's services, in the order they were made.
  std::vector<std::string> CallPaths() const {
    std::vector<std::string> paths;
    for (const RecordedCall& call : Calls()) paths.push_back(call.path);
    return paths;
  }
  // Counts the recorded calls whose path equals `path` exactly.
  size_t CallCount(std::string_view path) const {
    size_t count = 0;
    for (const RecordedCall& call : Calls()) count += call.path == path ? 1 : 0;
    return count;
  }
  // Patches a category of `ppType` ("" for the local file); its outcome.
  CallOutcome Patch(std::string_view ppType, std::string_view category = "c") {
    // Local categories go to `/v2/local/<category>`, and account types go to
    // `/v2/account/<ppType>/<category>`.
    const std::string path = ppType.empty() ? "/zek-settings/v2/local/" + std::string(category)
                                            : "/zek-settings/v2/account/" + std::string(ppType) +
                                                  "/" + std::string(category);
    return Request(kPatch, path, kSmallPatch);
  }
};

TEST_F(SettingsStartupTest, WithoutALocalFileAsksItsServicesInOrderAndAnnouncesNothing) {
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  // The whole list is compared, so any added, dropped or reordered start-up call fails the test.
  EXPECT_EQ(CallPaths(), (std::vector<std::string>{
                             "/zek-login/v1/session",
                             "/zek-player-preferences/v1/player-preferences-ready",
                             "/zek-platform-config/v1/namespaces/QevSettings",
                             "/zek-game-settings/v1/game-settings",
                             "/zek-game-settings/v1/input-settings",
                             "/varnclient/command-line-args",
                             "/data-store/v1/install-dir",
                             "/data-store/v1/install-settings/qev-settings",
                             "/data-store/v1/install-settings/esports-settings",
                             "/data-store/v1/install-settings/perks-settings",
                         }));
  // Each start-up call must be a GET that carries no arguments.
  for (const RecordedCall& call : Calls()) {
    SCOPED_TRACE(call.path);
    EXPECT_EQ(call.method, uint32_t{PLUGIN_METHOD_GET});
    EXPECT_TRUE(call.arguments.IsEmpty());
  }
  EXPECT_TRUE(EventLines().empty());
  EXPECT_TRUE(TelemetryNames().empty());
  // Without a file, a read of a local category answers the default record rather than failing.
  EXPECT_EQ(Json(Request(kGet, "/zek-settings/v2/local/video").value), kDefault);
  // Start-up must not create the local file when none exists.
  EXPECT_FALSE(Exists(InstallPath(kLocalFile)));
  // No log line may carry an "ALE-" text, which the failure tests below show logged assertions
  // use.
  EXPECT_TRUE(LinesWith("ALE-").empty());
}

TEST_F(SettingsStartupTest, AnnouncesTheLocalCategoriesThatHaveDataInKeyOrder) {
  // The file lists video before audio. Of its four categories, only the two that hold "data" are
  // announced.
  WriteFile(InstallPath(kLocalFile),
            "video:\n  schemaVersion: 2\n  data: {fov: 90}\n"
            "audio:\n  schemaVersion: 1\n  data: [1, 2]\n"
            "legacy:\n  schemaVersion: 4\n"
            "odd: 7\n");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  // Announcements come sorted by key (audio before video), and each is sent on v1 and then on v2.
  EXPECT_EQ(EventLines(),
            (std::vector<std::string>{
                R"(Update /zek-settings/v1/local/audio {"data":[1,2],"schemaVersion":1})",
                R"(Update /zek-settings/v2/local/audio {"data":[1,2],"schemaVersion":1})",
                R"(Update /zek-settings/v1/local/video {"data":{"fov":90},"schemaVersion":2})",
                R"(Update /zek-settings/v2/local/video {"data":{"fov":90},"schemaVersion":2})",
            }));
  EXPECT_EQ(TelemetryNames(), std::vector<std::string>{"load_qev_preferences_succeeded_local"});
  // Categories without "data" are kept as stored.
  EXPECT_EQ(Json(Request(kGet, "/zek-settings/v1/local/legacy").value), R"({"schemaVersion":4})");
  // A category that is a bare scalar reads back as that value alone.
  EXPECT_EQ(Json(Request(kGet, "/zek-settings/v1/local/odd").value), "7");
}

// Command-line overrides of the file paths. "{dir}" stands for the installation folder.
struct OverrideCase {
  // Printed name of the case, and the part of the generated test name.
  const char* name;
  // Command-line arguments. Any "{dir}" in them is expanded before they are scripted.
  std::vector<std::string> arguments;
  std::string ppType;    // "" for the local file
  std::string expected;  // the file a write goes to
};
// Cases print as their names in test listings.
void PrintTo(const OverrideCase& c, std::ostream* out) { *out << c.name; }

class SettingsPathTest : public SettingsStartupTest,
                         public testing::WithParamInterface<OverrideCase> {
 protected:
  // Replaces only the first "{dir}" (5 characters) with the install folder. Each text here holds
  // at most one.
  std::string Expand(std::string text) const {
    if (size_t at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, installDir_);
    return text;
  }
};

TEST_P(SettingsPathTest, WritesTheFileTheOptionsName) {
  const OverrideCase& c = GetParam();
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument));
  // The arguments are scripted before start-up, which is when the plugin first asks for the
  // command line.
  CommandLine(arguments);
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  // Done for every case, local ones too, so that account patches have an account to write for and
  // all cases run the same steps.
  LogInAndLoadAccounts();
  // The local cases pass "" and so patch `/v2/local/c`. Account cases patch type `ppType` with
  // category "c".
  CallOutcome patched = Patch(c.ppType);
  EXPECT_FALSE(patched.failed) << patched.error;
  // The write must land in the expected file, which shows which path the options chose.
  EXPECT_TRUE(Exists(Expand(c.expected))) << Expand(c.expected);
}

// An option changes only its own file type. Of repeated options the first wins. An option whose
// value is a separate argument, or whose name differs in case, is ignored. A local path is used
// exactly as given.
INSTANTIATE_TEST_SUITE_P(
    Options, SettingsPathTest,
    testing::Values(OverrideCase{"AbsoluteAccountPathUnchanged",
                                 {"--account-preferences-file-path={dir}/elsewhere/a.yaml"},
                                 "QEVPreferences",
                                 "{dir}/elsewhere/a.yaml"},
                    OverrideCase{"OtherTypesKeepTheirDefaults",
                                 {"--account-preferences-file-path={dir}/elsewhere/a.yaml"},
                                 "EsportsPreferences",
                                 "{dir}/Config/EsportsPreferences.yaml"},
                    OverrideCase{"FirstMatchWins",
                                 {"--perks-preferences-file-path={dir}/p1.yaml",
                                  "--perks-preferences-file-path={dir}/p2.yaml"},
                                 "PerksPreferences",
                                 "{dir}/p1.yaml"},
                    OverrideCase{"OptionWithoutEqualsIgnored",
                                 {"--local-preferences-file-path", "{dir}/l.yaml"},
                                 "",
                                 "{dir}/Config/QEVLocalPreferences.yaml"},
                    OverrideCase{"CaseCounts",
                                 {"--Local-preferences-file-path={dir}/l.yaml"},
                                 "",
                                 "{dir}/Config/QEVLocalPreferences.yaml"},
                    OverrideCase{"LocalPathAsGiven",
                                 {"--local-preferences-file-path={dir}/l.yaml"},
                                 "",
                                 "{dir}/l.yaml"}),
    [](const testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsStartupTest, AnEmptyOptionValueIsAnEmptyPathThatCannotBeSaved) {
  // The option is present with nothing after "=".
  CommandLine({"--local-preferences-file-path="});
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  CallOutcome patched = Patch("");
  EXPECT_EQ(patched.status, 500u);
  EXPECT_EQ(patched.error, "Failed to save qev preferences. local");
  // The empty path is taken as given, so the install folder is never asked for.
  EXPECT_EQ(CallCount(std::string(kInstallDirPath)), 0u);
}

TEST_F(SettingsStartupTest, BackslashesOfTheInstallFolderBecomeSlashes) {
  std::string windows_style = installDir_;
  // Turns every '/' into '\\'. A trailing backslash is then added, and the same file must still be
  // found.
  for (char& c : windows_style) c = c == '/' ? '\\' : c;
  ScriptValue(kInstallDirPath, Str(windows_style + "\\"));
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  EXPECT_FALSE(Patch("").failed);
  EXPECT_TRUE(Exists(InstallPath(kLocalFile)));
}

TEST_F(SettingsStartupTest, LongJoinedPathsAreUsedWhole) {
  // Well past 259 characters: a cut path would name another file.
  const std::string deep = installDir_ + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
  std::filesystem::create_directories(deep);
  ScriptValue(kInstallDirPath, Str(deep));
  const std::string file = deep + "/" + kLocalFile;
  // Guards the premise: if the path were shorter, the test would prove nothing.
  ASSERT_GT(file.size(), 259u);
  WriteFile(file, "video:\r\n    data: 1\r\n    schemaVersion: 1\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  // The file's one category is announced on v1 and v2, so exactly two events show it was read
  // through the long path.
  EXPECT_EQ(EventLines().size(), 2u);
  EXPECT_FALSE(Patch("").failed);
  // The patched category "c" must land in that same long-path file.
  EXPECT_NE(ReadFile(file).find("c:\r\n"), std::string::npos);
}

TEST_F(SettingsStartupTest, WithoutAnInstallFolderPathsStayRelativeAndItIsAskedOnce) {
  // The install-folder lookup fails at start-up.
  ScriptError(kInstallDirPath, 503, "data store down");
  // Relative paths are taken in the working folder; make it the test's own.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder is changed for the rest of the test and restored below.
  std::filesystem::current_path(installDir_);
  // The outcomes are not asserted here, so the test always reaches the restore of the working
  // folder.
  LoadAndStart();
  LogInAndLoadAccounts();
  // Results are kept in variables and checked only after the working folder is restored.
  const bool local_ok = !Patch("").failed;
  const bool account_ok = !Patch("PerksPreferences").failed;
  std::filesystem::current_path(before);
  EXPECT_TRUE(local_ok);
  EXPECT_TRUE(account_ok);
  EXPECT_TRUE(Exists(InstallPath(kLocalFile)));
  EXPECT_TRUE(Exists(InstallPath("Config/PerksPreferences.yaml")));
  // The failed lookup is not retried, even though two patches needed a path afterwards.
  EXPECT_EQ(CallCount(std::string(kInstallDirPath)), 1u);
  EXPECT_TRUE(LinesWith("ALE-").empty());
}

TEST_F(SettingsStartupTest, WithoutTheCommandLineNoFileIsReadOrWrittenUntilItCanBeFetched) {
  const std::string stored = "video:\r\n    data: 1\r\n    schemaVersion: 1\r\n";
  WriteFile(InstallPath(kLocalFile), stored);
  ScriptError(kCommandLinePath, 500, "no command line");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  // The failed command-line fetch logs exactly one assertion, with this expression and this
  // description.
  EXPECT_EQ(LinesWith("Expression: ALE-A5008F27").size(), 1u);
  EXPECT_EQ(LinesWith("Description: Failed to get commandLineParams").size(), 1u);
  // Nothing is loaded, announced or reported while the command line is missing.
  EXPECT_TRUE(EventLines().empty());
  EXPECT_TRUE(TelemetryNames().empty());

  // Every operation that needs a path is abandoned, asking again each time.
  struct Case {
    uint32_t method;
    std::string path;
    std::string body;
  };
  // A read, a local patch and an account patch: each needs a file path.
  const std::vector<Case> cases = {
      {kGet, "/zek-settings/v1/local/video", ""},
      {kPatch, "/zek-settings/v2/local/video", kSmallPatch},
      {kPatch, "/zek-settings/v2/account/QEVPreferences/video", kSmallPatch},
  };
  // Starts from the fetches made so far. Each request must add exactly one more.
  size_t asked = CallCount(kCommandLinePath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CallOutcome outcome = Request(c.method, c.path, c.body);
    EXPECT_EQ(outcome.status, 500u);
    EXPECT_EQ(outcome.error, "Failed to get commandLineParams");
    // The request fails with the fetch's error, and the command line is asked for again on every
    // request.
    EXPECT_EQ(CallCount(kCommandLinePath), ++asked);
  }
  // The stored file is untouched, no account file is created, and nothing appears at a relative
  // path.
  EXPECT_EQ(ReadFile(InstallPath(kLocalFile)), stored);
  EXPECT_FALSE(Exists(InstallPath("Config/QEVAccountPreferences.yaml")));
  EXPECT_FALSE(Exists("Config"));  // nothing at a path relative to the working folder
  EXPECT_TRUE(EventLines().empty());

  // Once it answers, the skipped load happens first, so the write keeps what was stored.
  CommandLine({});
  // Clears the recorded calls and events, so only what follows the successful fetch is checked
  // below.
  ClearRecords();
  EXPECT_FALSE(Patch("").failed);
  // The delayed load's announcement of video comes before the announcement of the patched category
  // c.
  EXPECT_EQ(EventLines(),
            (std::vector<std::string>{
                R"(Update /zek-settings/v1/local/video {"data":1,"schemaVersion":1})",
                R"(Update /zek-settings/v2/local/video {"data":1,"schemaVersion":1})",
                R"(Update /zek-settings/v1/local/c {"data":{"x":1},"schemaVersion":1})",
                R"(Update /zek-settings/v2/local/c {"data":{"x":1},"schemaVersion":1})",
            }));
  // The written file keeps video and adds c ahead of it.
  EXPECT_EQ(ReadFile(InstallPath(kLocalFile)),
            "c:\r\n    data:\r\n        x: 1\r\n    schemaVersion: 1\r\n" + stored);
  // The list is kept from now on.
  Patch("");
  // The count restarted at the clear. The first patch fetched once, and this second patch fetches
  // nothing more.
  EXPECT_EQ(CallCount(kCommandLinePath), 1u);
}

TEST_F(SettingsStartupTest, AnOwnerRecordThatCannotBeReadCountsAsNobodysUnmodified) {
  // Only the esports owner record fails to read, with a 404.
  ScriptError(std::string(kInstallSettingsPath) + "esports-settings", 404, "no such key");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  // The failure logs exactly one assertion with this expression and this description.
  EXPECT_EQ(LinesWith("Expression: ALE-98456052").size(), 1u);
  EXPECT_EQ(LinesWith("Description: Failed to get qev-settings").size(), 1u);
  // The entry still exists: its type is served and its first write marks it modified.
  LogInAndLoadAccounts();
  // Clears the start-up records, so `Calls` below returns only what the patch caused.
  ClearRecords();
  EXPECT_FALSE(Patch("EsportsPreferences").failed);
  std::vector<RecordedCall> owner = Calls(kInstallSettingsPath);
  // The patch writes the owner record exactly once. The record names account 42, is marked
  // modified and has timestamp 0.
  ASSERT_EQ(owner.size(), 1u);
  EXPECT_EQ(Json(owner[0].arguments),
            R"({"value":{"accountId":42,"modified":true,"timestamp":0}})");
}

}  // namespace
}  // namespace Varn::Host::settings_test
