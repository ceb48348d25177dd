// Preference files on disk as the plugin reads and writes them through its routes: the
// schema-version rule, the exact bytes saved, and broken files that must survive.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"
#include "tests/integration/settings_fixture.h"
#include "tests/support/child_process.h"

namespace Varn::Host::settings_test {
namespace {

constexpr uint32_t kGet = PLUGIN_METHOD_GET;
constexpr uint32_t kPatch = PLUGIN_METHOD_PATCH;
constexpr char kLocalFile[] = "Config/QEVLocalPreferences.yaml";

class SettingsFilesTest : public SettingsFixture {
 protected:
  std::string LocalFile() const { return InstallPath(kLocalFile); }
  CallOutcome PatchLocal(std::string_view category, std::string_view body) {
    return Request(kPatch, "/zek-settings/v2/local/" + std::string(category), body);
  }
  std::string GetLocal(std::string_view category) {
    return Json(Request(kGet, "/zek-settings/v2/local/" + std::string(category)).value);
  }
};

TEST_F(SettingsFilesTest, SchemaVersionDecidesBetweenRefusingDroppingAndMerging) {
  // One category per case, all stored at version 2 with members a and b.
  const std::string category =
      "    data:\r\n        a: 1\r\n        b: 2\r\n    schemaVersion: 2\r\n";
  const std::string stored = "equal:\r\n" + category + "list:\r\n" + category + "newer:\r\n" +
                             category + "older:\r\n" + category;
  WriteFile(LocalFile(), stored);
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());

  CallOutcome older = PatchLocal("older", R"({"schemaVersion":1,"data":{"c":3}})");
  EXPECT_EQ(older.error, "The schema version is older than the current one");
  EXPECT_EQ(ReadFile(LocalFile()), stored);

  struct Case {
    std::string category;
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"newer", R"({"schemaVersion":3,"data":{"c":3}})", R"({"data":{"c":3},"schemaVersion":3})"},
      {"equal", R"({"schemaVersion":2,"data":{"b":5,"c":3}})",
       R"({"data":{"a":1,"b":5,"c":3},"schemaVersion":2})"},
      // A collection merges nothing, yet the file is still saved and both events sent.
      {"list", R"({"schemaVersion":2,"data":[7]})", R"({"data":{"a":1,"b":2},"schemaVersion":2})"},
      {"older", R"({"schemaVersion":-1,"data":{}})", R"({"data":{"a":1,"b":2},"schemaVersion":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    ClearRecords();
    PatchLocal(c.category, c.body);
    EXPECT_EQ(GetLocal(c.category), c.expected);
    const size_t events = c.category == "older" ? 0 : 2;
    EXPECT_EQ(EventLines().size(), events);
  }
  EXPECT_EQ(ReadFile(LocalFile()),
            "equal:\r\n    data:\r\n        a: 1\r\n        b: 5\r\n        c: 3\r\n"
            "    schemaVersion: 2\r\n" +
                ("list:\r\n" + category) +
                "newer:\r\n    data:\r\n        c: 3\r\n    schemaVersion: 3\r\n" +
                ("older:\r\n" + category));
}

// A save after a write re-emits only the written category; the file must still be byte for
// byte a full emit of everything stored. The test keeps its own copy of what the file must hold
// and writes the categories of a large account file at random, by partial writes and replaces,
// with a reload of the file from disk (another player's login) in between.
TEST_F(SettingsFilesTest, SavedBytesEqualAFullEmitAfterRandomPatchesAndReplaces) {
  const std::string file = InstallPath("Config/QEVAccountPreferences.yaml");
  constexpr int kCategories = 300;
  BindingProperty expected;
  auto name = [](int c) {
    char text[32];
    std::snprintf(text, sizeof(text), "category-%03d", c);
    return std::string(text);
  };
  for (int c = 0; c < kCategories; c += 2) {
    BindingProperty& record = expected.Field(name(c));
    record.Field("schemaVersion").SetSigned(1);
    record.Field("data").Field("start").SetSigned(c);
  }
  WriteFile(file, WriteYaml(expected, nullptr, "\r\n"));
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  LogInAndLoadAccounts();

  std::mt19937 random(5);
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE(step);
    const std::string category = name(static_cast<int>(random() % kCategories));
    const std::string member = "m" + std::to_string(random() % 5);
    std::string value_json;
    BindingProperty value;
    switch (random() % 4) {
      case 0:
        value.SetSigned(static_cast<int64_t>(random() % 2000) - 1000);
        value_json = std::to_string(value.GetSigned());
        break;
      case 1:
        value.SetBool(random() % 2 == 0);
        value_json = value.GetBool() ? "true" : "false";
        break;
      case 2:
        value.SetString("text " + std::to_string(random() % 100));
        value_json = "\"" + std::string(value.GetString()) + "\"";
        break;
      default:
        value.Field("nested").Append().SetFloat(0.25 * static_cast<double>(random() % 9));
        value_json = "{\"nested\":[" + std::to_string(value.Find("nested").At(0).GetFloat()) + "]}";
        break;
    }
    const bool replace = random() % 3 == 0;
    const std::string body = R"({"schemaVersion":1,"data":{")" + member + "\":" + value_json + "}}";
    const std::string path = "/zek-settings/v2/account/QEVPreferences/" + category;
    ASSERT_FALSE(Request(replace ? uint32_t{PLUGIN_METHOD_PUT} : kPatch, path, body).failed);
    BindingProperty& record = expected.Field(category);
    record.Field("schemaVersion").SetSigned(1);
    if (replace) record.Field("data").Reset();
    record.Field("data").Field(member) = value;
    ASSERT_EQ(ReadFile(file), WriteYaml(expected, nullptr, "\r\n"));
    if (step == 100) {
      // The file changes on disk and the account phase runs again, replacing the memory copy:
      // nothing kept of the old text may come back.
      BindingProperty& edited = expected.Field(name(0)).Field("data");
      edited.Reset();
      edited.Field("edited").SetSigned(1);
      const std::string text = WriteYaml(expected, nullptr, "\r\n");
      WriteFile(file, text);
      // Read back as the plugin reads it (a whole float comes back as an integer).
      BindingResult reread = ParseYaml(text);
      ASSERT_TRUE(reread.IsOk());
      expected = std::move(reread.value);
      LogInAndLoadAccounts(42);
      ASSERT_EQ(Json(Request(kGet, "/zek-settings/v2/account/QEVPreferences/" + name(0)).value),
                R"({"data":{"edited":1},"schemaVersion":1})");
    }
  }
}

TEST_F(SettingsFilesTest, SavesTheWholeFileWithCrLfAndNoDocumentStart) {
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  ASSERT_FALSE(PatchLocal("video", R"({"schemaVersion":1,"data":{"name":"Zek","on":true,)"
                                   R"("list":[1,"two"],"nested":{"deep":{}}}})")
                   .failed);
  ASSERT_FALSE(PatchLocal("audio", R"({"schemaVersion":7,"data":{"volume":-3}})").failed);
  EXPECT_EQ(ReadFile(LocalFile()),
            "audio:\r\n"
            "    data:\r\n"
            "        volume: -3\r\n"
            "    schemaVersion: 7\r\n"
            "video:\r\n"
            "    data:\r\n"
            "        list:\r\n"
            "        - 1\r\n"
            "        - \"two\"\r\n"
            "        name: \"Zek\"\r\n"
            "        nested:\r\n"
            "            deep: null\r\n"
            "        on: true\r\n"
            "    schemaVersion: 1\r\n");
}

TEST_F(SettingsFilesTest, ARootThatIsNotAMappingReadsAsDefaultsAndIsReplacedByTheFirstWrite) {
  WriteFile(LocalFile(), "- 1\n- 2\n");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  EXPECT_TRUE(EventLines().empty());
  EXPECT_EQ(TelemetryNames(), std::vector<std::string>{"load_qev_preferences_succeeded_local"});
  EXPECT_EQ(GetLocal("video"), R"({"data":null,"schemaVersion":0})");
  ASSERT_FALSE(PatchLocal("video", R"({"schemaVersion":1,"data":{"a":1}})").failed);
  EXPECT_EQ(ReadFile(LocalFile()),
            "video:\r\n    data:\r\n        a: 1\r\n    schemaVersion: 1\r\n");
}

TEST_F(SettingsFilesTest, ABrokenFileSurvivesStartAndReadsAndIsKeptBeforeTheFirstSave) {
  const std::string broken = "video:\n  data: [1, 2\n  schemaVersion: 1\n";
  WriteFile(LocalFile(), broken);
  WriteFile(LocalFile() + ".corrupt", "an older copy");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  EXPECT_EQ(TelemetryNames(), std::vector<std::string>{"load_qev_preferences_failed__local"});
  EXPECT_EQ(LinesWith("Failed to load \"\" \"local\" settings file: \"" + LocalFile() +
                      "\".  Attempting to continue.")
                .size(),
            1u);
  EXPECT_TRUE(EventLines().empty());
  EXPECT_EQ(ReadFile(LocalFile()), broken);
  EXPECT_EQ(GetLocal("video"), R"({"data":null,"schemaVersion":0})");
  EXPECT_EQ(ReadFile(LocalFile()), broken);

  ASSERT_FALSE(PatchLocal("audio", R"({"schemaVersion":1,"data":{"v":1}})").failed);
  EXPECT_EQ(ReadFile(LocalFile() + ".corrupt"), broken);
  EXPECT_EQ(LinesWith("Kept the unreadable preferences file \"" + LocalFile() + "\" as \"" +
                      LocalFile() + ".corrupt\" before replacing it.")
                .size(),
            1u);
  EXPECT_EQ(ReadFile(LocalFile()),
            "audio:\r\n    data:\r\n        v: 1\r\n    schemaVersion: 1\r\n");

  // Only the first save keeps a copy: later ones would keep the plugin's own file.
  ASSERT_FALSE(PatchLocal("audio", R"({"schemaVersion":1,"data":{"v":2}})").failed);
  EXPECT_EQ(ReadFile(LocalFile() + ".corrupt"), broken);
  EXPECT_EQ(LinesWith("Kept the unreadable").size(), 1u);
}

// A save killed between creating its temporary file and the rename leaves that file behind; the
// next start clears it once its writer is gone, beside the local and the account files alike.
TEST_F(SettingsFilesTest, StartRemovesTheTemporaryFilesOfSavesThatWereCutShort) {
  const std::string dead = std::to_string(Testing::FinishedProcessId());
  const std::string alive = std::to_string(Testing::ThisProcessId());
  const std::string config = InstallPath("Config");
  const std::vector<std::string> abandoned = {
      ".QEVLocalPreferences.yaml." + dead + ".0.tmp",
      ".QEVLocalPreferences.yaml." + dead + ".1.tmp",
      ".QEVAccountPreferences.yaml." + dead + ".0.tmp",
      ".PerksPreferences.yaml." + dead + ".2.tmp",
  };
  const std::set<std::string> kept = {
      "QEVLocalPreferences.yaml",
      ".QEVLocalPreferences.yaml." + alive + ".7.tmp",
      ".Unrelated.yaml." + dead + ".0.tmp",
      "QEVLocalPreferences.yaml." + dead + ".0.tmp",
  };
  for (const std::string& name : abandoned) WriteFile(config + "/" + name, "video:\r\n    da");
  for (const std::string& name : kept) WriteFile(config + "/" + name, "video: {}\r\n");

  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  for (const std::string& name : abandoned) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Exists(config + "/" + name), name.find("Local") == std::string::npos);
  }
  EXPECT_EQ(LinesWith("Removed 2 temporary files that interrupted saves of \"" + LocalFile() +
                      "\" left behind.")
                .size(),
            1u);
  LogInAndLoadAccounts();
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(config)) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, kept);
}

TEST_F(SettingsFilesTest, ABrokenFileThatCannotBeKeptIsNotReplaced) {
  const std::string broken = "video: [\n";
  WriteFile(LocalFile(), broken);
  // A folder where the copy should go: the copy fails, so the save must not go ahead.
  std::filesystem::create_directories(LocalFile() + ".corrupt");
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  CallOutcome patched = PatchLocal("audio", R"({"schemaVersion":1,"data":{"v":1}})");
  EXPECT_EQ(patched.status, 500u);
  EXPECT_EQ(patched.error, "Failed to save qev preferences. local");
  EXPECT_EQ(ReadFile(LocalFile()), broken);
  EXPECT_EQ(LinesWith("Could not keep the unreadable preferences file").size(), 1u);
}

}  // namespace
}  // namespace Varn::Host::settings_test
