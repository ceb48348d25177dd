// The settings service through zek-host, as a developer tries it with curl: log in, mark the
// player-preferences service ready, read and write categories, watch the events, see the upload
// reach the cloud, and change players. Skipped while the plugin serves no settings routes.
#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "binding/binding_property.h"
#include "binding/json_reader.h"
#include "host_process.h"

namespace Varn::Host::test {
namespace {

// The content type every request body in these tests is sent as.
constexpr const char* kJson = "application/json";
// CloudHolds polls for up to this long, since an upload can land some time after the write that
// caused it.
constexpr auto kUploadWait = std::chrono::seconds(40);

// Parses JSON text, and gives an empty BindingProperty when the text does not parse, so a bad body
// makes the following Find checks fail rather than leaving an error for the caller to check.
BindingProperty Json(const std::string& text) {
  BindingResult parsed = ParseJson(text);
  return parsed.IsOk() ? parsed.value : BindingProperty();
}

// Builds a login session body, e.g. Session(42, 7) gives {"state": "SUCCEEDED", "profileId": 7,
// "accountId": 42}.
std::string Session(int account, int profile) {
  return "{\"state\": \"SUCCEEDED\", \"profileId\": " + std::to_string(profile) +
         ", \"accountId\": " + std::to_string(account) + "}";
}

class SettingsScenarioTest : public ::testing::Test {
 protected:
  std::filesystem::path Install() const { return dir_.Path() / "data"; }

  // Starts the host; false (the test then skips) while the plugin serves no settings routes.
  bool Start() {
    // Each Start makes a new host on the same install directory, so a host started after another
    // finds the files the earlier one left.
    host_ = std::make_unique<HostProcess>(Install());
    EXPECT_FALSE(host_->Failed()) << host_->Output();
    if (host_->Failed()) return false;
    client_ = host_->Client();
    // A 200 on the ready route shows that settings routes exist; any other answer, or no answer,
    // makes the caller skip.
    auto ready = client_->Get("/zek-settings/v2/ready");
    return ready && ready->status == 200;
  }

  void Restart() {
    // The client is released before its host is stopped; SIGTERM must end in exit status 0 before
    // a fresh host is started on the same directory.
    client_.reset();
    EXPECT_EQ(host_->Stop(SIGTERM), 0);
    host_.reset();
    ASSERT_TRUE(Start());
  }

  // Logs `account` in and marks the player-preferences service ready: the account phase.
  void LogIn(int account, int profile = 7) {
    // Login first, then readiness, in that order; either one failing ends the test through ASSERT.
    auto res = client_->Put("/zek-login/v1/session", Session(account, profile), kJson);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    res = client_->Put("/zek-player-preferences/v1/player-preferences-ready", "true", kJson);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  int Patch(const std::string& path, const std::string& data, int schema = 1) {
    // Wraps data in the category envelope, e.g. data {"volume": 7} is sent as {"schemaVersion": 1,
    // "data": {"volume": 7}}; -1 stands for no answer and never equals an expected status.
    auto res = client_->Patch(
        path, "{\"schemaVersion\": " + std::to_string(schema) + ", \"data\": " + data + "}", kJson);
    return res ? res->status : -1;
  }

  BindingProperty Get(const std::string& path) {
    // Records a failure unless the answer is 200, but still returns the parsed body (empty when
    // nothing came back), so the test can go on checking.
    auto res = client_->Get(path);
    EXPECT_TRUE(res);
    EXPECT_EQ(res ? res->status : 0, 200) << path;
    return res ? Json(res->body) : BindingProperty();
  }

  // Waits until the cloud copy of `account` holds `needle`.
  bool CloudHolds(int account, const std::string& needle) {
    // Polls every 200 ms, reading the account's cloud copy through the host's own route, until
    // needle appears anywhere in its data text; false once kUploadWait has passed.
    auto deadline = std::chrono::steady_clock::now() + kUploadWait;
    while (std::chrono::steady_clock::now() < deadline) {
      auto res = client_->Get("/host/v1/cloud/" + std::to_string(account) + "/QEVPreferences");
      if (res && res->status == 200 &&
          Json(res->body).Find("data").GetString().find(needle) != std::string_view::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  TempDir dir_;
  std::unique_ptr<HostProcess> host_;
  std::unique_ptr<httplib::Client> client_;
};

// A macro rather than a method because GTEST_SKIP has to return from the test body itself.
#define START_OR_SKIP()                                                        \
  do {                                                                         \
    if (!Start()) GTEST_SKIP() << "the settings service serves no routes yet"; \
  } while (0)

TEST_F(SettingsScenarioTest, WalkthroughFromLoginToAnotherPlayersReset) {
  START_OR_SKIP();
  // The reader is opened before LogIn so that events the login causes are not missed.
  EventReader events(*host_, "?prefix=/zek-settings/");
  LogIn(42);
  EXPECT_TRUE(events.WaitFor({"\"uri\":\"/zek-settings/v2/ready\"", "\"data\":true"}));
  EXPECT_TRUE(Get("/zek-settings/v2/ready").GetBool());

  EXPECT_EQ(Patch("/zek-settings/v2/local/graphics", R"({"quality": "high"})"), 204);
  // The write goes to the v2 route, but its event is looked for under the v1 uri.
  EXPECT_TRUE(events.WaitFor({"\"uri\":\"/zek-settings/v1/local/graphics\"", "high"}));
  EXPECT_EQ(Get("/zek-settings/v2/local/graphics").Find("data").Find("quality").GetString(),
            "high");

  EXPECT_EQ(Patch("/zek-settings/v1/account/audio", R"({"volume": 7})"), 204);
  // A v1 account write is published under the v2 uri that names QEVPreferences, and it reads back
  // there.
  EXPECT_TRUE(events.WaitFor({"\"uri\":\"/zek-settings/v2/account/QEVPreferences/audio\""}));
  BindingProperty audio = Get("/zek-settings/v2/account/QEVPreferences/audio");
  EXPECT_EQ(audio.Find("schemaVersion").GetInteger(), 1);
  EXPECT_EQ(audio.Find("data").Find("volume").GetInteger(), 7);
  EXPECT_TRUE(CloudHolds(42, "volume"));

  // Another player on this machine: their cloud has no copy, so 42's file must not be shown.
  LogIn(43, 8);
  // Player 43 has no cloud copy, so both reset flags, v1 and v2, are published true and the
  // account category reads back empty.
  EXPECT_TRUE(events.WaitFor({"\"uri\":\"/zek-settings/v1/account/didreset\"", "\"data\":true"}));
  EXPECT_TRUE(
      events.WaitFor({"\"uri\":\"/zek-settings/v2/didreset/QEVPreferences\"", "\"data\":true"}));
  EXPECT_TRUE(Get("/zek-settings/v2/didreset/QEVPreferences").GetBool());
  EXPECT_TRUE(Get("/zek-settings/v1/account/audio").Find("data").IsEmpty());
  // 42's copy in the cloud is untouched.
  EXPECT_TRUE(CloudHolds(42, "volume"));
}

TEST_F(SettingsScenarioTest, RestartKeepsFilesOwnersAndCloudCopies) {
  START_OR_SKIP();
  LogIn(42);
  EXPECT_EQ(Patch("/zek-settings/v1/local/graphics", R"({"quality": "low"})"), 204);
  EXPECT_EQ(Patch("/zek-settings/v1/account/audio", R"({"volume": 3})"), 204);
  ASSERT_TRUE(CloudHolds(42, "volume"));

  // A graceful restart: the local value, the install owner and the cloud copy are all checked
  // after it.
  Restart();
  EXPECT_EQ(Get("/zek-settings/v1/local/graphics").Find("data").Find("quality").GetString(), "low");
  BindingProperty owner = Get("/data-store/v1/install-settings/qev-settings");
  EXPECT_EQ(owner.Find("accountId").GetUnsigned(), 42u);
  // GetBool(true) defaults to true, so a missing modified flag fails this check as well as a true
  // one.
  EXPECT_FALSE(owner.Find("modified").GetBool(true));
  EXPECT_TRUE(CloudHolds(42, "volume"));
  // Opened after the restart and before the second login, so the ready event from that login is
  // caught.
  EventReader events(*host_, "?prefix=/zek-settings/v2/ready");
  LogIn(42);
  EXPECT_TRUE(events.WaitFor({"\"data\":true"}));
  EXPECT_EQ(Get("/zek-settings/v1/account/audio").Find("data").Find("volume").GetInteger(), 3);
  // The same account logging in again reports no reset; the default of true again makes a missing
  // flag fail.
  EXPECT_FALSE(Get("/zek-settings/v2/didreset/QEVPreferences").GetBool(true));
}

TEST_F(SettingsScenarioTest, StopRightAfterAWriteStillUploadsIt) {
  START_OR_SKIP();
  EventReader events(*host_, "?prefix=/zek-settings/v2/ready");
  LogIn(42);
  ASSERT_TRUE(events.WaitFor({"\"data\":true"}));
  EXPECT_EQ(Patch("/zek-settings/v2/account/QEVPreferences/audio", R"({"marker": "at-stop"})"),
            204);
  // Stopped right after the 204 with no wait for the upload; the cloud is checked only once a new
  // host is up.
  client_.reset();
  EXPECT_EQ(host_->Stop(SIGTERM), 0);
  host_.reset();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(CloudHolds(42, "at-stop"));
}

TEST_F(SettingsScenarioTest, DownServiceAndAForeignOwnerEmptyTheFile) {
  START_OR_SKIP();
  {
    // Scoped so this reader closes once the login's ready event is seen; the later reader starts
    // fresh.
    EventReader ready(*host_, "?prefix=/zek-settings/v2/ready");
    LogIn(42);
    ASSERT_TRUE(ready.WaitFor({"\"data\":true"}));
  }
  EXPECT_EQ(Patch("/zek-settings/v1/account/audio", R"({"volume": 11})"), 204);
  EXPECT_EQ(Get("/data-store/v1/install-settings/qev-settings").Find("accountId").GetUnsigned(),
            42u);

  EventReader events(*host_, "?prefix=/zek-settings/");
  // With the player-preferences service faulted down, 43's login still empties the account file,
  // and GetUnsigned(0) returning 0 shows the owner's accountId is gone.
  auto res = client_->Put("/host/v1/faults", R"({"player-preferences": "down"})", kJson);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  LogIn(43, 8);
  EXPECT_TRUE(events.WaitFor({"\"uri\":\"/zek-settings/v1/account/didreset\"", "\"data\":true"}));
  EXPECT_TRUE(
      events.WaitFor({"\"uri\":\"/zek-settings/v2/didreset/QEVPreferences\"", "\"data\":true"}));
  EXPECT_TRUE(Get("/zek-settings/v1/account/audio").Find("data").IsEmpty());
  EXPECT_EQ(Get("/data-store/v1/install-settings/qev-settings").Find("accountId").GetUnsigned(0),
            0u);
}

// A settings page reads a category and sends it back unchanged: the file keeps every byte. Doubles
// of every magnitude, in the shortest text that reads back as each, are where a reader that
// rounds inexactly would change a value.
TEST_F(SettingsScenarioTest, ACategoryReadAndSentBackLeavesTheFileAsItWas) {
  START_OR_SKIP();
  // A fixed seed, so every run sends the same 200 numbers.
  std::mt19937_64 random(20261213);
  std::string data = "{";
  for (int i = 0; i < 200; ++i) {
    double value;
    // Random bit patterns reach every exponent; NaN and infinity are drawn again because JSON has
    // no text for them.
    do {
      uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    } while (!std::isfinite(value));
    // The first 50 values are replaced by numbers in [0, 1000): random() >> 11 keeps 53 bits, and
    // ldexp by -53 scales them into [0, 1).
    if (i < 50) value = std::ldexp(static_cast<double>(random() >> 11), -53) * 1000.0;
    char text[32];
    // to_chars with no format gives the shortest text that reads back as the same double, which
    // fits in 32 characters.
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // Keys run from k0 to k199, comma-separated after the first.
    data += (i == 0 ? "\"k" : ", \"k") + std::to_string(i) + "\": " + std::string(text, end);
  }
  data += "}";
  ASSERT_EQ(Patch("/zek-settings/v2/local/numbers", data), 204);
  const std::filesystem::path file = Install() / "Config" / "QEVLocalPreferences.yaml";
  auto read = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The file's bytes after the first write are what the round trip is compared against.
  const std::string saved = read();
  ASSERT_FALSE(saved.empty());

  auto got = client_->Get("/zek-settings/v2/local/numbers");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->status, 200);
  // The GET body goes back exactly as it came, envelope included.
  auto sent = client_->Patch("/zek-settings/v2/local/numbers", got->body, kJson);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 204) << sent->body;
  // Byte equality: a single double that parsed or printed differently would change the file.
  EXPECT_EQ(read(), saved);
}

}  // namespace
}  // namespace Varn::Host::test
