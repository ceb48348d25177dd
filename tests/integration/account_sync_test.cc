// A player's account files through the built library, the host runtime on a manual clock and
// in-process stand-ins: the login, the account phase with the player-preferences service, the
// upload timer, the game-settings bridge and the reset of another player's file. Every call the
// plugin makes to a service is checked in order, with its named arguments, so that a call too many
// or too few fails the step that made it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/settings_fixture.h"
#include "tests/support/file_access.h"

namespace Varn::Host::settings_test {
namespace {

// The player's account and profile ids. kOtherAccount owns the foreign file, which is why "42 43"
// appears in the reset log and ".reset-42" in the kept copy's name. kPeriod is the default upload
// period and also its floor.
constexpr uint64_t kAccount = 43;
constexpr uint64_t kProfile = 7;
constexpr uint64_t kOtherAccount = 42;
constexpr double kPeriod = 5.0;

// Paths of the three account files relative to the install directory; InstallPath makes them
// absolute.
constexpr char kQevFile[] = "Config/QEVAccountPreferences.yaml";
constexpr char kEsportsFile[] = "Config/EsportsPreferences.yaml";
constexpr char kPerksFile[] = "Config/PerksPreferences.yaml";

// The host events the five followed resources arrive under, with their paths.
struct Resource {
  const char* name;
  const char* uri;
};
// Each resource has a host event name and the URI that GET reads at start; StartCalls lists the
// same URIs in the same order.
constexpr Resource kSession{"OnJsonApiEvent_zek-login_v1_session", "/zek-login/v1/session"};
constexpr Resource kReadiness{"OnJsonApiEvent_zek-player-preferences_v1_player-preferences-ready",
                              "/zek-player-preferences/v1/player-preferences-ready"};
constexpr Resource kPlatformConfig{"OnJsonApiEvent_zek-platform-config_v1_namespaces_QevSettings",
                                   "/zek-platform-config/v1/namespaces/QevSettings"};
constexpr Resource kGameSettings{"OnJsonApiEvent_zek-game-settings_v1_game-settings",
                                 "/zek-game-settings/v1/game-settings"};
constexpr Resource kInputSettings{"OnJsonApiEvent_zek-game-settings_v1_input-settings",
                                  "/zek-game-settings/v1/input-settings"};

// An account file of one category, as the plugin writes it.
std::string Category(const std::string& name, const std::string& member, int value) {
  // For example, Category("video", "fov", 80) gives "video:\r\n    data:\r\n        fov: 80\r\n
  // schemaVersion: 1\r\n", the CRLF and indentation layout the QEV replace test reads back.
  return name + ":\r\n    data:\r\n        " + member + ": " + std::to_string(value) +
         "\r\n    schemaVersion: 1\r\n";
}
// The esports copies on disk and on the server differ (scale 1 against 2), so their hashes differ
// and the download replaces the file. Perks text is the same in both places, so its hash matches
// and the service answers 304.
const std::string kEsportsOnDisk = Category("hud", "scale", 1);
const std::string kEsportsOnServer = Category("hud", "scale", 2);
const std::string kPerksText = Category("loadout", "slot", 3);
const std::string kQevOnDisk = Category("video", "fov", 80);

// LogIn publishes this with state "SUCCEEDED" for kProfile and kAccount.
BindingProperty Session(const char* state, uint64_t profile, uint64_t account) {
  BindingProperty value;
  value.Field("state").SetString(state);
  value.Field("profileId").SetUnsigned(profile);
  value.Field("accountId").SetUnsigned(account);
  value.Field("authToken").SetString("token");
  return value;
}
BindingProperty Bool(bool on) {
  BindingProperty value;
  value.SetBool(on);
  return value;
}

// The player-preferences service: one stored copy per type, its own hash, and the faults a test
// asks for. The hash is the service's business; the plugin only passes it back.
struct PreferenceService {
  // One stored copy: its text and the service's modified stamp, which the owner records repeat.
  struct Copy {
    std::string text;
    uint64_t modified = 0;
  };
  std::map<std::string, Copy> copies;
  // Status to answer for a type's upload; this setting is checked before the copy is stored.
  std::map<std::string, uint32_t> failDownload;  // by type: answer this status
  std::map<std::string, uint32_t> failUpload;
  // Makes the download answer carry the number 5 as data, which the plugin treats as a failed
  // download (logged as 502).
  std::map<std::string, bool> dataNotText;  // by type: the download's "data" is a number
  // Zero means the hash call succeeds; any other value is the status it fails with.
  uint32_t failHash = 0;
  // Stamp source for uploads. It is incremented before use, so the first upload in a test gets
  // 1001, the next 1002, and so on; the expected OwnerCall stamps follow that count.
  uint64_t clock = 1000;

  // The value only has to agree within one run: the expected DownloadCall lines compute it with
  // this same function.
  static std::string Hash(const std::string& text) {
    return "h" + std::to_string(std::hash<std::string>{}(text) % 100000);
  }
  ScriptedAnswer HashCall(const RecordedCall& call) const {
    if (failHash != 0) return ScriptedAnswer::Error(failHash, "hash unavailable");
    return ScriptedAnswer::Value(Str(Hash(std::string(call.arguments.Find("text").GetString()))));
  }
  // The checks run in order: a scripted fault, then 404 when there is no copy, then 304 when the
  // caller's hash equals the stored text's hash. Only after all three is the record with data and
  // modified returned.
  ScriptedAnswer Download(const std::string& type, const RecordedCall& call) const {
    if (auto fault = failDownload.find(type); fault != failDownload.end()) {
      return ScriptedAnswer::Error(fault->second, "download refused");
    }
    auto copy = copies.find(type);
    if (copy == copies.end()) return ScriptedAnswer::Error(404, "no copy of " + type);
    if (call.arguments.Find("hash").GetString() == Hash(copy->second.text)) {
      return ScriptedAnswer::Error(304, "Not Modified");
    }
    BindingProperty record;
    if (dataNotText.count(type) != 0) {
      record.Field("data").SetSigned(5);
    } else {
      record.Field("data").SetString(copy->second.text);
    }
    record.Field("modified").SetUnsigned(copy->second.modified);
    return ScriptedAnswer::Value(record);
  }
  // Takes the type from the uploaded "preference" record, stores its data as the new text with a
  // fresh stamp, and echoes the record back with "modified" added.
  ScriptedAnswer Upload(const RecordedCall& call) {
    const BindingProperty& record = call.arguments.Find("preference");
    std::string type(record.Find("type").GetString());
    if (auto fault = failUpload.find(type); fault != failUpload.end()) {
      return ScriptedAnswer::Error(fault->second, "upload refused");
    }
    Copy& copy = copies[type];
    copy.text = std::string(record.Find("data").GetString());
    copy.modified = ++clock;
    BindingProperty answer = record;
    answer.Field("modified").SetUnsigned(copy.modified);
    return ScriptedAnswer::Value(answer);
  }
};

// The lines a step expects, written as the plugin's calls read: method, path and the named
// arguments as JSON.
std::string HashCall(const std::string& text) {
  // The expected hash call. Str and Json quote the text, so the CRLFs appear escaped exactly as
  // the recorded arguments print.
  return "POST /zek-player-preferences/v1/hash {\"text\":" + Json(Str(text)) + "}";
}
// The hash argument is the hash of the local text. When the file is missing or cannot be read, the
// tests pass "", as in HashCall("").
std::string DownloadCall(const std::string& type, const std::string& text) {
  return "GET /zek-player-preferences/v1/preference/" + type + " {\"hash\":\"" +
         PreferenceService::Hash(text) + "\"}";
}
// `file` is read when the step checks: what goes up is what is on disk.
std::string UploadCall(const std::string& type, const std::string& file) {
  // The "@file" token is left in place here and is replaced by Expand with the file's text at
  // check time.
  return "PUT /zek-player-preferences/v1/preference {\"preference\":{\"data\":@" + file +
         ",\"type\":\"" + type + "\",\"version\":\"1.0\"}}";
}
// The owner record is written by POST to the data-store key; Owner builds the value from the
// account, the server stamp and the modified flag.
std::string OwnerCall(const std::string& key, uint64_t account, uint64_t timestamp, bool modified) {
  return "POST /data-store/v1/install-settings/" + key +
         " {\"value\":" + Json(Owner(account, timestamp, modified)) + "}";
}
std::string Telemetry(const std::string& name) {
  return "POST /telemetry/v1/events/qev__preferences__event {\"event_name\":\"" + name + "\"}";
}
// Sent once per type each time that type's file is loaded, including files that stay empty or
// unchanged.
const std::string kLoaded = Telemetry("load_qev_preferences_succeeded_account");
std::string Loaded(const std::string& type, const std::string& category,
                   const std::string& record) {
  // One loaded category yields two events, under the v1 path by category and the v2 path by type
  // and category. They are joined by "\n" so a single entry in a step expands to two lines.
  return "Update /zek-settings/v1/account/" + category + " " + record + "\nUpdate " +
         "/zek-settings/v2/account/" + type + "/" + category + " " + record;
}

// Gives the verb text for recorded calls; any other method code prints "?", so an unexpected
// method still shows up in a mismatch.
const char* MethodText(uint32_t method) {
  switch (method) {
    case PLUGIN_METHOD_GET:
      return "GET";
    case PLUGIN_METHOD_POST:
      return "POST";
    case PLUGIN_METHOD_PUT:
      return "PUT";
    case PLUGIN_METHOD_PATCH:
      return "PATCH";
    case PLUGIN_METHOD_DELETE:
      return "DELETE";
    default:
      return "?";
  }
}

class AccountSyncTest : public SettingsFixture {
 protected:
  // One step of a story: what happens, and everything the plugin does about it.
  struct Step {
    std::string story;
    std::function<void()> act;
    std::vector<std::string> calls;   // every service call, in order
    std::vector<std::string> events;  // every settings event, in order ("\n" joins two)
    std::vector<std::string> log;     // every warning and error line, by a text it contains
  };

  // Every player-preference and data-store call is answered from service_ and store_. The scripts
  // capture this, which is why the plugin must stop before these members go.
  AccountSyncTest() {
    ScriptCalls("/zek-player-preferences/v1/hash",
                [this](const RecordedCall& call) { return service_.HashCall(call); });
    for (const char* type : {"QEVPreferences", "EsportsPreferences", "PerksPreferences"}) {
      std::string name(type);
      ScriptCalls("/zek-player-preferences/v1/preference/" + name,
                  [this, name](const RecordedCall& call) { return service_.Download(name, call); });
    }
    ScriptCalls("/zek-player-preferences/v1/preference",
                [this](const RecordedCall& call) { return service_.Upload(call); });
    // The data store keeps what it is given, across restarts of the plugin.
    for (const char* key : {"qev-settings", "esports-settings", "perks-settings"}) {
      std::string name(key);
      // A POST stores the given value under the key. Any other method returns the stored value, or
      // Owner(0, 0, false) — a record of nobody — before anything was stored.
      ScriptCalls(std::string(kInstallSettingsPath) + name, [this, name](const RecordedCall& call) {
        if (call.method == PLUGIN_METHOD_POST) {
          store_[name] = call.arguments.Find("value");
          return ScriptedAnswer::Value(BindingProperty());
        }
        auto stored = store_.find(name);
        return ScriptedAnswer::Value(stored != store_.end() ? stored->second : Owner(0, 0, false));
      });
    }
  }

  // The plugin's stop still calls the stand-ins above, so it must stop while they exist.
  ~AccountSyncTest() override { runtime_.reset(); }

  // For each step the records are cleared and the log length noted; then the step runs. Calls and
  // events must match exactly and in order. Log lines of level 1 or above written during the step
  // must be as many as expected and each must contain its text, so a step with no expected log
  // fails on any warning.
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.story);
      ClearRecords();
      size_t log_start = runtime_->LogLines().size();
      step.act();
      EXPECT_EQ(CallLines(), Expand(step.calls));
      EXPECT_EQ(EventLines(), Expand(step.events));
      std::vector<std::string> log;
      std::vector<LogLine> lines = runtime_->LogLines();
      for (size_t i = log_start; i < lines.size(); ++i) {
        if (lines[i].level >= 1) log.push_back(lines[i].text);
      }
      // On a count mismatch, the whole log of the step is printed to show which line was extra or
      // missing.
      EXPECT_EQ(log.size(), step.log.size()) << Joined(log);
      for (size_t i = 0; i < log.size() && i < step.log.size(); ++i) {
        EXPECT_NE(log[i].find(step.log[i]), std::string::npos) << log[i];
      }
    }
  }

  // Actions of the stories.
  void Publish(const Resource& resource, const char* type, const BindingProperty& data) {
    PublishResource(resource.name, resource.uri, type, data);
  }
  // The session arrives as an Update; the story shows a Create of the same session starts nothing.
  void LogIn() { Publish(kSession, "Update", Session("SUCCEEDED", kProfile, kAccount)); }
  // Readiness true starts the account phase. False means the service is disabled: files load from
  // disk and no upload timer starts.
  void Ready(bool on) { Publish(kReadiness, "Update", Bool(on)); }
  // Sends a partial write through the plugin's own request handler and checks the status; the
  // default expects 200.
  void Patch(const std::string& path, const std::string& json, uint32_t status = 200) {
    CallOutcome outcome = Request(PLUGIN_METHOD_PATCH, path, json);
    EXPECT_EQ(outcome.status, status) << path << " " << outcome.error;
  }
  // Lets `seconds` pass on the host's clock and runs what fell due; how many callbacks ran.
  size_t Pass(double seconds) {
    clock_->AdvanceSeconds(seconds);
    return runtime_->RunDueCallbacks();
  }
  // One period: the upload timer ticks (a stopped plugin's tick may still come due, and does
  // nothing).
  void Tick() { EXPECT_GE(Pass(kPeriod), 1u); }
  void Restart() {
    StopPlugin();
    ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  }
  // Files are addressed relative to the install directory, the same paths the plugin resolves.
  void Write(const char* file, const std::string& text) { WriteFile(InstallPath(file), text); }
  std::string Read(const char* file) const { return ReadFile(InstallPath(file)); }

  // The service state and the data store live in the fixture, so they survive StopPlugin and
  // LoadAndStart within a test, like a real server across client restarts.
  PreferenceService service_;
  std::map<std::string, BindingProperty> store_;

 private:
  // Calls without arguments print only the method and path, which is how the GET lines in
  // StartCalls are written.
  std::vector<std::string> CallLines() const {
    std::vector<std::string> lines;
    for (const RecordedCall& call : Calls()) {
      std::string line = std::string(MethodText(call.method)) + " " + call.path;
      if (!call.arguments.IsEmpty()) line += " " + Json(call.arguments);
      lines.push_back(line);
    }
    return lines;
  }
  // "@<file>" stands for the file's text now, as JSON; "\n" splits one entry into lines.
  std::vector<std::string> Expand(const std::vector<std::string>& entries) const {
    std::vector<std::string> lines;
    for (const std::string& entry : entries) {
      std::string text = entry;
      for (const char* file : {kQevFile, kEsportsFile, kPerksFile}) {
        std::string token = std::string("@") + file;
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) {
          // The file is read after the step has run, so an upload passes only if what it sent
          // equals what is on disk now.
          text.replace(at, token.size(), Json(Str(Read(file))));
        }
      }
      size_t from = 0;
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
      }
      // The text after the last "\n" is always pushed, so an entry without "\n" yields exactly one
      // line.
      lines.push_back(text.substr(from));
    }
    return lines;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

// What the plugin asks for at every start: the five followed resources, its paths and the three
// owner records.
std::vector<std::string> StartCalls() {
  // The order is fixed: the five followed resources, then the command-line arguments and install
  // directory, then the three owner records in key order.
  return {"GET /zek-login/v1/session",
          "GET /zek-player-preferences/v1/player-preferences-ready",
          "GET /zek-platform-config/v1/namespaces/QevSettings",
          "GET /zek-game-settings/v1/game-settings",
          "GET /zek-game-settings/v1/input-settings",
          "GET /varnclient/command-line-args",
          "GET /data-store/v1/install-dir",
          "GET /data-store/v1/install-settings/qev-settings",
          "GET /data-store/v1/install-settings/esports-settings",
          "GET /data-store/v1/install-settings/perks-settings"};
}
std::vector<std::string> Plus(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Categories as the plugin announces them in JSON, with "data" before "schemaVersion".
const std::string kHudScale2 = R"({"data":{"scale":2},"schemaVersion":1})";
const std::string kSlot3 = R"({"data":{"slot":3},"schemaVersion":1})";
const std::string kFov80 = R"({"data":{"fov":80},"schemaVersion":1})";
const std::string kReadyEvent = "Update /zek-settings/v2/ready true";

TEST_F(AccountSyncTest, APlayerSynchronisesChangesAndComesBack) {
  // The server has esports (stamp 900) and perks (stamp 800) but no QEV copy, so QEV's download
  // answers 404.
  service_.copies["EsportsPreferences"] = {kEsportsOnServer, 900};
  service_.copies["PerksPreferences"] = {kPerksText, 800};
  Write(kEsportsFile, kEsportsOnDisk);
  Write(kPerksFile, kPerksText);
  Write(kQevFile, kQevOnDisk);
  const std::string qev_changed = Category("video", "fov", 100);
  const std::string qev_elsewhere = Category("video", "fov", 60);
  const std::string fov = "/zek-settings/v2/account/QEVPreferences/video";
  const std::string hud = "/zek-settings/v2/account/EsportsPreferences/hud";

  Run({
      {"The client starts the plugin before anyone has logged in",
       [&] { ASSERT_NO_FATAL_FAILURE(LoadAndStart()); },
       StartCalls(),
       {},
       {}},
      {"The login service publishes the session as Create: nothing starts",
       [&] { Publish(kSession, "Create", Session("SUCCEEDED", kProfile, kAccount)); },
       {},
       {},
       {}},
      {"The service's readiness arrives as Create: nothing starts either",
       [&] { Publish(kReadiness, "Create", Bool(true)); },
       {},
       {},
       {}},
      {"It announces its readiness with an Update: every type in key order, one download, one "
       "304, one 404, and ready once",
       [&] {
         // Esports downloads and the owner record takes the server stamp 900. Perks gets a 304,
         // and its owner record is written with this account and stamp 0. QEV gets a 404: a
         // warning, and no owner record. The QEV file on disk is loaded as it is.
         Ready(true);
         EXPECT_EQ(Read(kEsportsFile), kEsportsOnServer);
         EXPECT_EQ(Read(kQevFile), kQevOnDisk);
       },
       {HashCall(kEsportsOnDisk), DownloadCall("EsportsPreferences", kEsportsOnDisk),
        OwnerCall("esports-settings", kAccount, 900, false), kLoaded, HashCall(kPerksText),
        DownloadCall("PerksPreferences", kPerksText),
        OwnerCall("perks-settings", kAccount, 0, false), kLoaded, HashCall(kQevOnDisk),
        DownloadCall("QEVPreferences", kQevOnDisk), kLoaded},
       {Loaded("EsportsPreferences", "hud", kHudScale2),
        Loaded("PerksPreferences", "loadout", kSlot3), Loaded("QEVPreferences", "video", kFov80),
        kReadyEvent},
       {"QEVPreferences, player-preference server returned 404"}},
      {"The player turns the field of view up: the owner record says modified",
       [&] { Patch(fov, R"({"schemaVersion":1,"data":{"fov":90}})"); },
       {OwnerCall("qev-settings", kAccount, 0, true)},
       {Loaded("QEVPreferences", "video", R"({"data":{"fov":90},"schemaVersion":1})")},
       {}},
      {"One period later the tick only clears the flag", [&] { Tick(); }, {}, {}, {}},
      {"The next tick uploads exactly that type, with the text on disk",
       [&] { Tick(); },
       {UploadCall("QEVPreferences", kQevFile), OwnerCall("qev-settings", kAccount, 1001, false)},
       {},
       {}},
      {"A quiet tick sends nothing", [&] { Tick(); }, {}, {}, {}},
      {"A burst of writes, one every period: nothing goes up while they go on",
       [&] {
         // Each write is followed by one tick, and a tick that follows a write only clears the
         // hold, so none of these ticks uploads. The owner record is written as modified only on
         // the first write, while the type is not yet modified.
         for (int scale = 3; scale <= 5; ++scale) {
           Patch(hud, R"({"schemaVersion":1,"data":{"scale":)" + std::to_string(scale) + "}}");
           Tick();
         }
       },
       {OwnerCall("esports-settings", kAccount, 900, true)},
       {Loaded("EsportsPreferences", "hud", R"({"data":{"scale":3},"schemaVersion":1})"),
        Loaded("EsportsPreferences", "hud", R"({"data":{"scale":4},"schemaVersion":1})"),
        Loaded("EsportsPreferences", "hud", R"({"data":{"scale":5},"schemaVersion":1})")},
       {}},
      {"After the burst, one tick clears and the next uploads it once",
       [&] {
         // The upload gets stamp 1002 because QEV's upload took 1001.
         Tick();
         Tick();
       },
       {UploadCall("EsportsPreferences", kEsportsFile),
        OwnerCall("esports-settings", kAccount, 1002, false)},
       {},
       {}},
      {"The service refuses esports uploads: the failure is logged, the type stays modified, and "
       "the QEV change behind it still goes up on the same pass",
       [&] {
         // The owner records keep their last server stamps (esports 1002, QEV 1001) and only flip
         // to modified. On the second tick esports is tried first and fails with 503; QEV still
         // uploads in the same pass and gets 1003, while esports writes no owner record.
         service_.failUpload["EsportsPreferences"] = 503;
         Patch(hud, R"({"schemaVersion":1,"data":{"scale":6}})");
         Patch(fov, R"({"schemaVersion":1,"data":{"fov":95}})");
         Tick();
         Tick();
       },
       {OwnerCall("esports-settings", kAccount, 1002, true),
        OwnerCall("qev-settings", kAccount, 1001, true),
        UploadCall("EsportsPreferences", kEsportsFile), UploadCall("QEVPreferences", kQevFile),
        OwnerCall("qev-settings", kAccount, 1003, false)},
       {Loaded("EsportsPreferences", "hud", R"({"data":{"scale":6},"schemaVersion":1})"),
        Loaded("QEVPreferences", "video", R"({"data":{"fov":95},"schemaVersion":1})")},
       {"Failed to store updated preferences for key 'EsportsPreferences' - 'Error response for "
        "PUT /zek-player-preferences/v1/preference: upload refused'"}},
      {"After one failure it waits two periods, and the second failure is not logged again",
       [&] {
         // After one failure the next try waits two periods, so only the second of these ticks
         // uploads. It fails again without a new log line, because the expected log is empty.
         Tick();
         Tick();
       },
       {UploadCall("EsportsPreferences", kEsportsFile)},
       {},
       {}},
      {"After two it waits four periods; the service recovers meanwhile",
       [&] {
         // After two failures the wait is four periods. Three ticks pass with no calls, and the
         // fourth uploads successfully with stamp 1004.
         service_.failUpload.clear();
         for (int tick = 0; tick < 3; ++tick) Tick();
         EXPECT_TRUE(Calls().empty());
         Tick();
       },
       {UploadCall("EsportsPreferences", kEsportsFile),
        OwnerCall("esports-settings", kAccount, 1004, false)},
       {},
       {}},
      {"The player changes a setting and quits at once: the change goes up at stop",
       [&] {
         Patch(fov, R"({"schemaVersion":1,"data":{"fov":100}})");
         // Stopping uploads the pending change at once with stamp 1005, without waiting for a
         // tick.
         StopPlugin();
         EXPECT_EQ(Read(kQevFile), qev_changed);
       },
       {OwnerCall("qev-settings", kAccount, 1003, true), UploadCall("QEVPreferences", kQevFile),
        OwnerCall("qev-settings", kAccount, 1005, false)},
       {Loaded("QEVPreferences", "video", R"({"data":{"fov":100},"schemaVersion":1})")},
       {}},
      {"Next day a change was written but the client was killed before it went up; the server "
       "has not moved since: the file is kept, and the first tick uploads it",
       [&] {
         // The owner record says modified at 1005, the same stamp the server holds for fov 100.
         // The hashes differ, so the download returns the copy, but since it is not newer the
         // local fov 110 is kept. No owner call is made, and the first tick after ready uploads it
         // with 1006.
         Write(kQevFile, Category("video", "fov", 110));
         store_["qev-settings"] = Owner(kAccount, 1005, true);
         ASSERT_NO_FATAL_FAILURE(LoadAndStart());
         LogIn();
         Ready(true);
         EXPECT_EQ(Read(kQevFile), Category("video", "fov", 110));
         Tick();
       },
       Plus(StartCalls(), {HashCall(Category("hud", "scale", 6)),
                           DownloadCall("EsportsPreferences", Category("hud", "scale", 6)), kLoaded,
                           HashCall(kPerksText), DownloadCall("PerksPreferences", kPerksText),
                           kLoaded, HashCall(Category("video", "fov", 110)),
                           DownloadCall("QEVPreferences", Category("video", "fov", 110)), kLoaded,
                           UploadCall("QEVPreferences", kQevFile),
                           OwnerCall("qev-settings", kAccount, 1006, false)}),
       {Loaded("EsportsPreferences", "hud", R"({"data":{"scale":6},"schemaVersion":1})"),
        Loaded("PerksPreferences", "loadout", kSlot3),
        Loaded("QEVPreferences", "video", R"({"data":{"fov":110},"schemaVersion":1})"),
        kReadyEvent},
       {}},
      {"Killed again after another change, while another machine uploaded a newer copy: the "
       "server copy wins and the local bytes are kept beside the file",
       [&] {
         // The owner record is modified at 1006, but the server copy is now stamped 2000. The
         // server text replaces the file, the local bytes go to ".unsynced", and the owner record
         // becomes this account at 2000, not modified, with a warning.
         StopPlugin();
         Write(kQevFile, Category("video", "fov", 120));
         store_["qev-settings"] = Owner(kAccount, 1006, true);
         service_.copies["QEVPreferences"] = {qev_elsewhere, 2000};
         ASSERT_NO_FATAL_FAILURE(LoadAndStart());
         LogIn();
         Ready(true);
         EXPECT_EQ(Read(kQevFile), qev_elsewhere);
         EXPECT_EQ(ReadFile(InstallPath(kQevFile) + ".unsynced"), Category("video", "fov", 120));
       },
       Plus(StartCalls(), {HashCall(Category("hud", "scale", 6)),
                           DownloadCall("EsportsPreferences", Category("hud", "scale", 6)), kLoaded,
                           HashCall(kPerksText), DownloadCall("PerksPreferences", kPerksText),
                           kLoaded, HashCall(Category("video", "fov", 120)),
                           DownloadCall("QEVPreferences", Category("video", "fov", 120)),
                           OwnerCall("qev-settings", kAccount, 2000, false), kLoaded}),
       {Loaded("EsportsPreferences", "hud", R"({"data":{"scale":6},"schemaVersion":1})"),
        Loaded("PerksPreferences", "loadout", kSlot3),
        Loaded("QEVPreferences", "video", R"({"data":{"fov":60},"schemaVersion":1})"), kReadyEvent},
       {"QEVPreferences: local changes were not uploaded and the server has a newer copy; the "
        "local file is kept as \"" +
        InstallPath(kQevFile) + ".unsynced\""}},
  });
}

// With the service disabled, or its answers failing, a file recorded for another account is
// emptied (and kept aside for support); files of nobody or of this player are kept and loaded.
TEST_F(AccountSyncTest, AnotherPlayersFileIsResetWhenNoServerCopyCanBeHad) {
  // Esports is owned by account 42, QEV by this player, and perks by nobody, since the store holds
  // no record and answers Owner(0, 0, false).
  const std::string foreign = Category("hud", "scale", 9);
  Write(kEsportsFile, foreign);
  Write(kPerksFile, kPerksText);
  Write(kQevFile, kQevOnDisk);
  store_["esports-settings"] = Owner(kOtherAccount, 5, false);
  store_["qev-settings"] = Owner(kAccount, 7, false);
  // The kept copy's name ends in the previous owner's account id.
  const std::string reset_copy = InstallPath(kEsportsFile) + ".reset-42";
  const std::vector<std::string> reset_events = {
      "Update /zek-settings/v1/account/didreset true",
      "Update /zek-settings/v2/didreset/EsportsPreferences true"};

  Run({
      {"The plugin starts and the player logs in",
       [&] {
         ASSERT_NO_FATAL_FAILURE(LoadAndStart());
         LogIn();
       },
       StartCalls(),
       {},
       {}},
      {"The player-preferences service says it is disabled: the other player's esports file is "
       "emptied and announced; the file of nobody and the player's own are loaded; no timer",
       [&] {
         // With the service disabled there are no hash or download calls. The foreign esports file
         // is emptied and its bytes kept in an owner-only copy, and the owner record becomes
         // nobody's (0, 0). Each type still sends kLoaded, though the emptied esports file
         // produces no category events.
         Ready(false);
         EXPECT_EQ(Read(kEsportsFile), "");
         EXPECT_EQ(ReadFile(reset_copy), foreign);
         EXPECT_TRUE(Testing::IsOwnerOnly(reset_copy));
         // After the reset the v1 didreset path reads false while the v2 per-type path reads true,
         // even though both were published as true.
         EXPECT_EQ(Json(Request(PLUGIN_METHOD_GET, "/zek-settings/v1/account/didreset").value),
                   "false");
         EXPECT_EQ(
             Json(Request(PLUGIN_METHOD_GET, "/zek-settings/v2/didreset/EsportsPreferences").value),
             "true");
         // Disabled readiness starts no upload timer, so nothing falls due after one period.
         EXPECT_EQ(Pass(kPeriod), 0u);
       },
       {OwnerCall("esports-settings", 0, 0, false), kLoaded, kLoaded, kLoaded},
       Plus(reset_events, {Loaded("PerksPreferences", "loadout", kSlot3),
                           Loaded("QEVPreferences", "video", kFov80), kReadyEvent}),
       {"player-preference service is disabled",
        "local file belongs to another player, resetting file 42 43 EsportsPreferences"}},
      {"A second disabled Update warns again and loads again; the emptied file is the player's "
       "own now",
       [&] { Ready(false); },
       {kLoaded, kLoaded, kLoaded},
       {Loaded("PerksPreferences", "loadout", kSlot3), Loaded("QEVPreferences", "video", kFov80)},
       {"player-preference service is disabled"}},
  });
}

// Esports is foreign with a server copy, perks' server answer has a number as data, and QEV
// downloads fail with 500.
TEST_F(AccountSyncTest, FailedServiceAnswersFallBackToTheFilesOnDisk) {
  const std::string foreign = Category("hud", "scale", 9);
  Write(kEsportsFile, foreign);
  Write(kPerksFile, kPerksText);
  Write(kQevFile, kQevOnDisk);
  store_["esports-settings"] = Owner(kOtherAccount, 5, false);
  service_.copies["EsportsPreferences"] = {kEsportsOnServer, 900};
  service_.copies["PerksPreferences"] = {Category("loadout", "slot", 4), 800};
  service_.dataNotText["PerksPreferences"] = true;
  service_.failDownload["QEVPreferences"] = 500;

  Run({
      {"The plugin starts and the player logs in",
       [&] {
         ASSERT_NO_FATAL_FAILURE(LoadAndStart());
         LogIn();
       },
       StartCalls(),
       {},
       {}},
      {"The hash call fails: each type is handled as a failed download, so the files still load "
       "and ready is published",
       [&] {
         // With the hash failing, no download is tried. Each type is handled as a failed download
         // with that status: esports is still reset because it belongs to account 42, and perks
         // and QEV load from disk.
         service_.failHash = 503;
         Ready(true);
         EXPECT_EQ(Read(kEsportsFile), "");
       },
       {HashCall(foreign), OwnerCall("esports-settings", 0, 0, false), kLoaded,
        HashCall(kPerksText), kLoaded, HashCall(kQevOnDisk), kLoaded},
       {"Update /zek-settings/v1/account/didreset true",
        "Update /zek-settings/v2/didreset/EsportsPreferences true",
        Loaded("PerksPreferences", "loadout", kSlot3), Loaded("QEVPreferences", "video", kFov80),
        kReadyEvent},
       {"EsportsPreferences, player-preference server returned 503",
        "local file belongs to another player, resetting file 42 43 EsportsPreferences",
        "PerksPreferences, player-preference server returned 503",
        "QEVPreferences, player-preference server returned 503"}},
      {"The service is back: esports downloads; a perks answer without text is a failed "
       "download that keeps the file; a QEV error keeps it too",
       [&] {
         // The esports file is now empty, so its hash is of "" and the download replaces it, with
         // owner stamp 900. The perks answer without text counts as 502 and the QEV fault as 500;
         // both keep their files and write no owner record.
         service_.failHash = 0;
         Ready(true);
         EXPECT_EQ(Read(kEsportsFile), kEsportsOnServer);
         EXPECT_EQ(Read(kPerksFile), kPerksText);
         EXPECT_EQ(Read(kQevFile), kQevOnDisk);
       },
       {HashCall(""), DownloadCall("EsportsPreferences", ""),
        OwnerCall("esports-settings", kAccount, 900, false), kLoaded, HashCall(kPerksText),
        DownloadCall("PerksPreferences", kPerksText), kLoaded, HashCall(kQevOnDisk),
        DownloadCall("QEVPreferences", kQevOnDisk), kLoaded},
       {Loaded("EsportsPreferences", "hud", kHudScale2),
        Loaded("PerksPreferences", "loadout", kSlot3), Loaded("QEVPreferences", "video", kFov80)},
       {"PerksPreferences, player-preference server returned 502",
        "QEVPreferences, player-preference server returned 500"}},
      {"The service turns disabled while the timer runs: each tick warns and sends nothing",
       [&] {
         // The Ready(false) loads are cleared so that only the ticks are compared. The timer
         // started by the earlier Ready(true) keeps running, and each tick only warns.
         Ready(false);
         ClearRecords();
         Tick();
         Tick();
       },
       {},
       {},
       {"player-preference service is disabled",
        "We are not connected to the Player Prefs server, are you logged in?",
        "We are not connected to the Player Prefs server, are you logged in?"}},
      {"It comes back as a Create, which starts nothing, and then goes away with a Delete that "
       "carries nothing: the next tick knows it is gone",
       [&] {
         // The Create does not reinstate the service, and a Delete with empty data is enough to
         // mark it gone.
         Publish(kReadiness, "Create", Bool(true));
         Publish(kReadiness, "Delete", BindingProperty());
         Tick();
       },
       {},
       {},
       {"We are not connected to the Player Prefs server, are you logged in?"}},
  });
}

// Writes that fail leave what is on disk as it was, and nothing is recorded or announced as if
// they had succeeded. A folder where a file should be makes the crash-safe save fail.
TEST_F(AccountSyncTest, WritesThatFailKeepWhatIsOnDisk) {
  // A directory at the esports path makes any write to that file fail. With the foreign owner and
  // a server copy, both the download's write and the reset fail.
  std::filesystem::create_directories(InstallPath(kEsportsFile));
  store_["esports-settings"] = Owner(kOtherAccount, 5, false);
  service_.copies["EsportsPreferences"] = {kEsportsOnServer, 900};
  Write(kQevFile, kQevOnDisk);
  // A directory at the ".unsynced" path makes keeping the local bytes aside fail. Meanwhile the
  // QEV owner is modified at 700 against a newer server stamp of 800.
  std::filesystem::create_directories(InstallPath(kQevFile) + ".unsynced");
  store_["qev-settings"] = Owner(kAccount, 700, true);
  service_.copies["QEVPreferences"] = {Category("video", "fov", 60), 800};

  Run({
      {"The plugin starts and the player logs in",
       [&] {
         ASSERT_NO_FATAL_FAILURE(LoadAndStart());
         LogIn();
       },
       StartCalls(),
       {},
       {}},
      {"The download cannot be written and the foreign file cannot be emptied: it is neither "
       "loaded nor given to this player; the unsent QEV change cannot be kept aside, so the file "
       "is kept as it is and stays modified",
       [&] {
         // Esports has neither an owner call nor kLoaded, and its category reads as schemaVersion
         // 0 with null data. Perks has no file and no server copy, so it gets a 404 with no
         // kLoaded. QEV keeps its file, loads it, and writes no owner record.
         Ready(true);
         EXPECT_EQ(Read(kQevFile), kQevOnDisk);
         EXPECT_EQ(
             Json(Request(PLUGIN_METHOD_GET, "/zek-settings/v2/account/EsportsPreferences/hud")
                      .value),
             R"({"data":null,"schemaVersion":0})");
       },
       {HashCall(""), DownloadCall("EsportsPreferences", ""), HashCall(""),
        DownloadCall("PerksPreferences", ""), HashCall(kQevOnDisk),
        DownloadCall("QEVPreferences", kQevOnDisk), kLoaded},
       {Loaded("QEVPreferences", "video", kFov80), kReadyEvent},
       {"Failed to write downloaded preferences file: \"" + InstallPath(kEsportsFile),
        "local file belongs to another player, resetting file 42 43 EsportsPreferences",
        "Failed to reset preferences file: \"" + InstallPath(kEsportsFile),
        "PerksPreferences, player-preference server returned 404",
        "QEVPreferences: local changes were not uploaded and the server has a newer copy, but "
        "keeping them as \"" +
            InstallPath(kQevFile) + ".unsynced\" failed"}},
  });
}

// A service that stays down is tried less and less often, never less than once in 64 periods,
// and the failure is logged once for the whole run.
TEST_F(AccountSyncTest, UploadsBackOffToSixtyFourPeriods) {
  // The upload fails with 503 on every try after the write below.
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  LogIn();
  Ready(true);
  service_.failUpload["QEVPreferences"] = 503;
  Patch("/zek-settings/v2/account/QEVPreferences/video", R"({"schemaVersion":1,"data":{"a":1}})");
  size_t log_start = runtime_->LogLines().size();
  ClearRecords();
  std::vector<int> tries;
  // PUT calls are counted per tick. The gaps between tries go 2, 4, 8, 16, 32, 64 and then stay at
  // 64.
  for (int tick = 1; tick <= 260; ++tick) {
    Tick();
    for (const RecordedCall& call : Calls()) {
      if (call.method == PLUGIN_METHOD_PUT) tries.push_back(tick);
    }
    ClearRecords();
  }
  // The write holds the first tick back; then the waits double: 2, 4, ... 64, 64.
  EXPECT_EQ(tries, (std::vector<int>{2, 4, 8, 16, 32, 64, 128, 192, 256}));
  size_t errors = 0;
  std::vector<LogLine> lines = runtime_->LogLines();
  // Only lines of level 2 or above count here: the repeated failures add no further error after
  // the first.
  for (size_t i = log_start; i < lines.size(); ++i) errors += lines[i].level >= 2 ? 1 : 0;
  EXPECT_EQ(errors, 1u);
}

BindingProperty Brightness(int64_t level) {
  BindingProperty value;
  value.Field("brightness").SetSigned(level);
  return value;
}

// A partial write without data has nothing to merge: the game settings stay as they are, as a
// stored category's do, rather than being replaced by nothing.
TEST_F(AccountSyncTest, GamePreferencesPatchWithoutDataChangesNothing) {
  // The game settings read 50 at start, so that value is mirrored before Run clears the records.
  ScriptValue("/zek-game-settings/v1/game-settings", Brightness(50), PLUGIN_METHOD_GET);
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  LogIn();
  Ready(true);
  Run({
      {"PATCHes without data, through v1 and v2, succeed and send nothing; no save is asked for",
       [&] {
         // Both paths with both bodies — data missing or null — answer 200 without forwarding a
         // PATCH. The two ticks then ask for no save, because nothing was forwarded.
         for (const char* path : {"/zek-settings/v1/account/game-settings",
                                  "/zek-settings/v2/account/GamePreferences/input-settings"}) {
           for (const char* body :
                {R"({"schemaVersion": 1})", R"({"schemaVersion":1,"data":null})"}) {
             SCOPED_TRACE(std::string(path) + " " + body);
             const CallOutcome outcome = Request(PLUGIN_METHOD_PATCH, path, body);
             EXPECT_EQ(outcome.status, 200u) << outcome.error;
           }
         }
         Tick();
         Tick();
       },
       {},
       {},
       {}},
  });
}

// "game-settings" and "input-settings" live in the game-settings service: reads and partial
// writes are forwarded, replaces refused, its changes mirrored; a forwarded write makes the next
// upload pass ask the service to save first. Beside them, the replace of a stored category.
TEST_F(AccountSyncTest, GamePreferencesAreForwardedAndCategoriesReplaced) {
  const std::string game = "/zek-game-settings/v1/game-settings";
  // GET answers brightness 50, PATCH answers 70, and an input-settings PATCH fails with 503.
  ScriptValue(game, Brightness(50), PLUGIN_METHOD_GET);
  ScriptValue(game, Brightness(70), PLUGIN_METHOD_PATCH);
  ScriptError("/zek-game-settings/v1/input-settings", 503, "busy", PLUGIN_METHOD_PATCH);
  const std::string mirrored50 =
      Loaded("GamePreferences", "game-settings", R"({"data":{"brightness":50},"schemaVersion":1})");
  const std::string mirrored70 =
      Loaded("GamePreferences", "game-settings", R"({"data":{"brightness":70},"schemaVersion":1})");
  const std::string fov70 = R"({"data":{"fov":70},"schemaVersion":3})";
  // A failed outcome is compared by its error text, a successful one by its value as JSON.
  auto expect = [&](uint32_t method, const std::string& path, const std::string& body,
                    uint32_t status, const std::string& answer) {
    CallOutcome outcome = Request(method, path, body);
    EXPECT_EQ(outcome.status, status) << path;
    EXPECT_EQ(outcome.failed ? outcome.error : Json(outcome.value), answer) << path;
  };

  Run({
      {"The plugin starts: the game settings' current value is mirrored at once",
       [&] { ASSERT_NO_FATAL_FAILURE(LoadAndStart()); },
       StartCalls(),
       {mirrored50},
       {}},
      {"A new player logs in on a fresh machine: the server has nothing yet",
       [&] {
         // No files and no server copies: three 404 warnings, no owner records, no kLoaded, and
         // ready is still announced once.
         LogIn();
         Ready(true);
       },
       {HashCall(""), DownloadCall("EsportsPreferences", ""), HashCall(""),
        DownloadCall("PerksPreferences", ""), HashCall(""), DownloadCall("QEVPreferences", "")},
       {kReadyEvent},
       {"EsportsPreferences, player-preference server returned 404",
        "PerksPreferences, player-preference server returned 404",
        "QEVPreferences, player-preference server returned 404"}},
      {"The v1 read of game-settings is the service's value; a name that differs in case is a "
       "QEV category",
       [&] {
         // The exact name "game-settings" is forwarded as a GET. "Game-Settings" is looked up as a
         // QEV category and, having none, answers schemaVersion 0 with null data.
         expect(PLUGIN_METHOD_GET, "/zek-settings/v1/account/game-settings", "", 200,
                R"({"data":{"brightness":50},"schemaVersion":1})");
         expect(PLUGIN_METHOD_GET, "/zek-settings/v1/account/Game-Settings", "", 200,
                R"({"data":null,"schemaVersion":0})");
       },
       {"GET /zek-game-settings/v1/game-settings"},
       {},
       {}},
      {"A partial write is forwarded with its data and announced with the service's answer",
       [&] {
         // Only the data goes to the service, under "value"; the schemaVersion of 4 is not sent.
         // The mirrored event carries the service's answer of 70.
         expect(PLUGIN_METHOD_PATCH, "/zek-settings/v1/account/game-settings",
                R"({"schemaVersion":4,"data":{"brightness":70}})", 200, "null");
       },
       {R"(PATCH /zek-game-settings/v1/game-settings {"value":{"brightness":70}})"},
       {mirrored70},
       {}},
      {"The tick after the quiet one asks the game-settings service to save, and only that",
       [&] {
         // As with file uploads, the first tick after the write is held back. The second asks for
         // the save and, with no file modified, nothing else.
         Tick();
         EXPECT_TRUE(Calls().empty());
         Tick();
       },
       {"POST /zek-game-settings/v1/save"},
       {},
       {}},
      {"A forwarded write that fails answers 500 with telemetry; the save is still asked for",
       [&] {
         // The failed forward still causes the save to be asked for on the second tick, and sends
         // the save-failed telemetry event at once.
         expect(PLUGIN_METHOD_PATCH, "/zek-settings/v2/account/GamePreferences/input-settings",
                R"({"schemaVersion":1,"data":{"invert":true}})", 500,
                "Failed to save qev preferences - input-settings");
         Tick();
         Tick();
       },
       {R"(PATCH /zek-game-settings/v1/input-settings {"value":{"invert":true}})",
        Telemetry("save_qev_preferences_failed"), "POST /zek-game-settings/v1/save"},
       {},
       {}},
      {"Replacing a GamePreferences category is refused, through v1 and v2",
       [&] {
         // Replacing is refused for both game-settings categories. An unknown type gets its own
         // message.
         for (const char* path : {"/zek-settings/v1/account/input-settings",
                                  "/zek-settings/v2/account/GamePreferences/game-settings"}) {
           expect(PLUGIN_METHOD_PUT, path, R"({"schemaVersion":1,"data":{}})", 500,
                  "zek-settings: Cannot replace GamePreferences");
         }
         expect(PLUGIN_METHOD_PUT, "/zek-settings/v2/account/Bogus/video",
                R"({"schemaVersion":1,"data":{}})", 500,
                "PP type Bogus is not supported by settings backend.");
       },
       {},
       {},
       {}},
      {"A v2 replace of a QEV category drops what was there, marks the file modified, and the "
       "next tick uploads it",
       [&] {
         // The PATCH's held tick and its records are cleared first. The v2 PUT then replaces the
         // category, dropping "hdr", and is uploaded on the very next tick with stamp 1001.
         expect(PLUGIN_METHOD_PATCH, "/zek-settings/v2/account/QEVPreferences/video",
                R"({"schemaVersion":3,"data":{"fov":90,"hdr":true}})", 200, "null");
         Tick();
         ClearRecords();
         expect(PLUGIN_METHOD_PUT, "/zek-settings/v2/account/QEVPreferences/video",
                R"({"schemaVersion":3,"data":{"fov":70}})", 200, "null");
         EXPECT_EQ(Read(kQevFile),
                   "video:\r\n    data:\r\n        fov: 70\r\n    schemaVersion: 3\r\n");
         Tick();
       },
       {UploadCall("QEVPreferences", kQevFile), OwnerCall("qev-settings", kAccount, 1001, false)},
       {Loaded("QEVPreferences", "video", fov70)},
       {}},
      {"A replace with data that is not a structure stores it as sent",
       [&] {
         // An array is stored as sent and read back unchanged. The records of the PUT and GET are
         // cleared, so only the upload with stamp 1002 is checked.
         expect(PLUGIN_METHOD_PUT, "/zek-settings/v2/account/QEVPreferences/presets",
                R"({"schemaVersion":1,"data":[1,2]})", 200, "null");
         expect(PLUGIN_METHOD_GET, "/zek-settings/v2/account/QEVPreferences/presets", "", 200,
                R"({"data":[1,2],"schemaVersion":1})");
         ClearRecords();
         Tick();
       },
       {UploadCall("QEVPreferences", kQevFile), OwnerCall("qev-settings", kAccount, 1002, false)},
       {},
       {}},
      {"A v1 replace also holds the upload back one period; with a game-settings write beside "
       "it, the save is asked for before the upload",
       [&] {
         // Unlike the v2 replace above, the v1 PUT is held back a tick. On the second tick the
         // game-settings save comes before the file upload.
         expect(PLUGIN_METHOD_PUT, "/zek-settings/v1/account/video",
                R"({"schemaVersion":3,"data":{"fov":75}})", 200, "null");
         expect(PLUGIN_METHOD_PATCH, "/zek-settings/v1/account/game-settings",
                R"({"schemaVersion":4,"data":{"brightness":70}})", 200, "null");
         Tick();
         Tick();
       },
       {OwnerCall("qev-settings", kAccount, 1002, true),
        R"(PATCH /zek-game-settings/v1/game-settings {"value":{"brightness":70}})",
        "POST /zek-game-settings/v1/save", UploadCall("QEVPreferences", kQevFile),
        OwnerCall("qev-settings", kAccount, 1003, false)},
       {Loaded("QEVPreferences", "video", R"({"data":{"fov":75},"schemaVersion":3})"), mirrored70},
       {}},
      {"The service's own changes are mirrored as Updates, Delete included",
       [&] {
         // Both the Update and the Delete are mirrored as Updates with the data they carry.
         Publish(kGameSettings, "Update", Brightness(20));
         Publish(kInputSettings, "Delete", Brightness(0));
       },
       {},
       {Loaded("GamePreferences", "game-settings",
               R"({"data":{"brightness":20},"schemaVersion":1})"),
        Loaded("GamePreferences", "input-settings",
               R"({"data":{"brightness":0},"schemaVersion":1})")},
       {}},
      {"A read the service cannot answer is the record without data, not an error",
       [&] {
         // A failed read answers 200 with schemaVersion 1 and null data, unlike the unknown
         // category's schemaVersion 0.
         ScriptError(game, 503, "busy", PLUGIN_METHOD_GET);
         expect(PLUGIN_METHOD_GET, "/zek-settings/v2/account/GamePreferences/game-settings", "",
                200, R"({"data":null,"schemaVersion":1})");
       },
       {"GET /zek-game-settings/v1/game-settings"},
       {},
       {}},
      {"The player logs out and a change is written: with nobody logged in nothing goes up, not "
       "even at stop",
       [&] {
         // After the session is deleted, the write records an owner of account 0, and neither the
         // ticks nor the stop upload anything.
         Publish(kSession, "Delete", BindingProperty());
         expect(PLUGIN_METHOD_PATCH, "/zek-settings/v2/account/QEVPreferences/video",
                R"({"schemaVersion":3,"data":{"fov":80}})", 200, "null");
         Tick();
         Tick();
         StopPlugin();
       },
       {OwnerCall("qev-settings", 0, 1003, true)},
       {Loaded("QEVPreferences", "video", R"({"data":{"fov":80},"schemaVersion":3})")},
       {}},
  });
}

// The upload period comes from the platform configuration, with a floor of five seconds; only a
// Float counts. Each case is a fresh plugin that receives the configuration events, then starts
// its account phase, and the timer must tick exactly one period later.
struct PeriodCase {
  std::string story;
  // Pairs of event type and data published on the platform configuration resource, in order,
  // before the login.
  std::vector<std::pair<const char*, BindingProperty>> events;  // type, "UploadRateLimit"
  double period;
  // Gives gtest the story as the printable form of a case, so failure output names the case.
  friend void PrintTo(const PeriodCase& c, std::ostream* out) { *out << c.story; }
};

// Sets UploadRateLimit as a Float, the only kind the plugin takes as a period.
BindingProperty RateLimit(double seconds) {
  BindingProperty value;
  value.Field("UploadRateLimit").SetFloat(seconds);
  return value;
}

class UploadPeriodTest : public AccountSyncTest, public testing::WithParamInterface<PeriodCase> {};

TEST_P(UploadPeriodTest, TicksOncePerPeriod) {
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  for (const auto& [type, data] : GetParam().events) Publish(kPlatformConfig, type, data);
  LogIn();
  Ready(true);
  // The timer starts at Ready(true). Nothing is due 0.01 s before one period and exactly one
  // callback at the period, twice over, so the ticks stay one period apart.
  EXPECT_EQ(Pass(GetParam().period - 0.01), 0u);
  EXPECT_EQ(Pass(0.01), 1u);
  EXPECT_EQ(Pass(GetParam().period - 0.01), 0u);
  EXPECT_EQ(Pass(0.01), 1u);
}

// An integer rate limit is ignored: the case expects the default of 5 seconds.
BindingProperty IntegerRateLimit(int64_t seconds) {
  BindingProperty value;
  value.Field("UploadRateLimit").SetSigned(seconds);
  return value;
}

INSTANTIATE_TEST_SUITE_P(
    PlatformConfiguration, UploadPeriodTest,
    testing::Values(PeriodCase{"none", {}, 5.0},
                    PeriodCase{"below the floor", {{"Create", RateLimit(2.5)}}, 5.0},
                    PeriodCase{"above it", {{"Update", RateLimit(12.5)}}, 12.5},
                    PeriodCase{"an integer", {{"Update", IntegerRateLimit(12)}}, 5.0},
                    PeriodCase{"a Delete keeps the last period",
                               {{"Update", RateLimit(12.5)}, {"Delete", BindingProperty()}},
                               12.5},
                    PeriodCase{"not a number", {{"Update", RateLimit(std::nan(""))}}, 5.0}),
    [](const testing::TestParamInfo<PeriodCase>& info) {
      std::string name;
      // Characters that are not letters or digits become "_", so "below the floor" becomes
      // "below_the_floor". The cast to unsigned char keeps isalnum's argument in range.
      for (char c : info.param.story) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace Varn::Host::settings_test
