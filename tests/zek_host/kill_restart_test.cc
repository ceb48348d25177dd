// zek-host killed with SIGKILL while a client patches in a loop, then started again: every PATCH
// it acknowledged is in the file, the file loads, and the restart leaves no temporary file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "binding/json_reader.h"
#include "binding/yaml_reader.h"
#include "host_process.h"

namespace Varn::Host::test {
namespace {

constexpr int kRounds = 20;
constexpr const char* kCategory = "/zek-settings/v2/local/graphics";

// The names of the temporary files in `config`.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& config) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(config, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().extension() == ".tmp") names.push_back(entry->path().filename().string());
  }
  return names;
}

TEST(KillRestartTest, EveryAcknowledgedPatchSurvivesAKill) {
  TempDir dir;
  const std::filesystem::path install = dir.Path() / "data";
  const std::filesystem::path file = install / "Config" / "QEVLocalPreferences.yaml";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_ms(50, 400);
  std::set<int> acknowledged;
  int next = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    HostProcess host(install);
    ASSERT_FALSE(host.Failed()) << host.Output();

    // What the restarted host reads back holds every key acknowledged so far. It serves once
    // its plugin has started, so the start's clearing is done by then.
    auto client = host.Client();
    auto read = client->Get(kCategory);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->status, 200) << read->body;
    EXPECT_THAT(TemporaryFiles(install / "Config"), testing::IsEmpty());
    BindingResult json = ParseJson(read->body);
    ASSERT_TRUE(json.IsOk()) << read->body;
    for (int key : acknowledged) {
      EXPECT_EQ(json.value.Find("data").Find("k" + std::to_string(key)).GetInteger(-1), key);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> acks{0};
    std::set<int> acked_now;
    std::thread patcher([&] {
      auto patching = host.Client();
      while (!stop) {
        const int key = next++;
        auto res = patching->Patch(kCategory,
                                   R"({"schemaVersion": 1, "data": {"k)" + std::to_string(key) +
                                       R"(": )" + std::to_string(key) + "}}",
                                   "application/json");
        if (!res) break;
        if (res->status == 204) {
          acked_now.insert(key);
          ++acks;
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    // A slow machine (or a sanitizer build) may not have answered yet: a round kills only once
    // there is an acknowledged PATCH to lose.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (acks == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    host.Stop(SIGKILL);
    stop = true;
    patcher.join();
    ASSERT_FALSE(acked_now.empty()) << "no PATCH was answered before the kill";
    acknowledged.insert(acked_now.begin(), acked_now.end());

    // The file as the kill left it loads and holds every acknowledged key.
    BindingResult loaded = LoadYamlFile(file.string());
    ASSERT_TRUE(loaded.IsOk()) << loaded.ErrorMessage();
    for (int key : acknowledged) {
      EXPECT_EQ(
          loaded.value.Find("graphics").Find("data").Find("k" + std::to_string(key)).GetInteger(-1),
          key);
    }
  }
  RecordProperty("AcknowledgedPatches", static_cast<int>(acknowledged.size()));
  HostProcess last(install);
  ASSERT_FALSE(last.Failed()) << last.Output();
  auto served = last.Client()->Get(kCategory);
  ASSERT_TRUE(served);
  EXPECT_THAT(TemporaryFiles(install / "Config"), testing::IsEmpty());
}

}  // namespace
}  // namespace Varn::Host::test
