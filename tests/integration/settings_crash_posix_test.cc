// A process killed at any moment while it saves leaves a preference file that loads and holds a
// value it wrote, and its next start clears what the cut-short save left. A child process runs
// the plugin on the shared installation folder and saves in a loop; the test kills it with
// SIGKILL at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "binding/yaml_reader.h"
#include "tests/integration/settings_fixture.h"

namespace Varn::Host::settings_test {
namespace {

constexpr char kLocalFile[] = "Config/QEVLocalPreferences.yaml";
constexpr int kKills = 200;
// Each round's values start at a new multiple, so a value names the round that wrote it.
constexpr uint64_t kRoundStride = 1000000;

// The padding of value n: its length changes with n, so a file cut or mixed between two saves
// would show.
std::string Padding(uint64_t n) { return std::string(static_cast<size_t>(n % 64) * 512, 'p'); }

std::string PatchBody(uint64_t n) {
  return R"({"schemaVersion":1,"data":{"n":)" + std::to_string(n) + R"(,"pad":")" + Padding(n) +
         "\"}}";
}

// The plugin in a child process, on another installation folder than the fresh one its fixture
// makes: the one the test shares with it.
class Saver : public SettingsFixture {
 public:
  explicit Saver(const std::string& install_dir) {
    std::filesystem::remove_all(installDir_);
    installDir_ = install_dir;
    ScriptValue(kInstallDirPath, Str(installDir_));
  }
  void TestBody() override {}

  // Starts the plugin, writes one byte to `acks`, then saves values first, first + 1, ... and
  // writes each value the plugin acknowledged to `acks`, until it is killed.
  [[noreturn]] void SaveUntilKilled(uint64_t first, int acks) {
    Load();
    if (handle_ == 0 || !runtime_->Start(handle_)) _exit(1);
    if (write(acks, "r", 1) != 1) _exit(1);
    for (uint64_t n = first; n < first + kRoundStride; ++n) {
      CallOutcome outcome = Request(PLUGIN_METHOD_PATCH, "/zek-settings/v2/local/c", PatchBody(n));
      if (!outcome.failed && write(acks, &n, sizeof n) != sizeof n) _exit(1);
    }
    _exit(0);
  }
};

class SettingsCrashTest : public SettingsFixture {
 protected:
  // The value n of the local file, which must load and hold a category as PatchBody wrote it.
  // 0 while no save has reached the disk.
  uint64_t StoredValue() {
    if (!Exists(InstallPath(kLocalFile))) return 0;
    BindingResult loaded = LoadYamlFile(InstallPath(kLocalFile));
    EXPECT_TRUE(loaded.IsOk()) << loaded.ErrorMessage();
    const BindingProperty& data = loaded.value.Find("c").Find("data");
    const uint64_t n = data.Find("n").GetUnsigned();
    EXPECT_EQ(data.Find("pad").GetString(), Padding(n)) << n;
    return n;
  }
  size_t TemporaryFiles() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(InstallPath("Config"))) {
      count += entry.path().extension() == ".tmp" ? 1 : 0;
    }
    return count;
  }
};

TEST_F(SettingsCrashTest, AKillDuringSavesLeavesAFileThatLoadsWithAValueWritten) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 20000);
  std::filesystem::create_directories(InstallPath("Config"));
  uint64_t stored = 0;
  int killed_with_leftovers = 0;
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE(round);
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const uint64_t first = static_cast<uint64_t>(round) * kRoundStride;
    const pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(pipe_fds[0]);
      Saver(installDir_).SaveUntilKilled(first, pipe_fds[1]);
    }
    ASSERT_GT(child, 0);
    close(pipe_fds[1]);
    char ready = 0;
    ASSERT_EQ(read(pipe_fds[0], &ready, 1), 1) << "the child did not start its plugin";
    // The start has run, so the temporary files the previous round's kill left are gone; the
    // child's own saves may have begun.
    const std::string own = "." + std::to_string(child) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(InstallPath("Config"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(entry.path().extension() != ".tmp" || name.find(own) != std::string::npos)
          << name;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    uint64_t acknowledged = 0, value = 0;
    while (read(pipe_fds[0], &value, sizeof value) == sizeof value) acknowledged = value;
    close(pipe_fds[0]);
    killed_with_leftovers += TemporaryFiles() != 0 ? 1 : 0;
    // The last value acknowledged, or the one being saved when the kill came (it may have been
    // renamed into place before its answer); with none acknowledged, also the previous round's.
    const uint64_t now = StoredValue();
    const uint64_t latest = acknowledged != 0 ? acknowledged : first - 1;
    EXPECT_TRUE(now == latest || now == latest + 1 || (acknowledged == 0 && now == stored))
        << "file holds " << now << ", last acknowledged " << acknowledged;
    stored = now;
  }
  // The kills did cut saves short, and the next start in this process clears what they left.
  RecordProperty("KillsThatLeftTemporaryFiles", killed_with_leftovers);
  ASSERT_NO_FATAL_FAILURE(LoadAndStart());
  EXPECT_EQ(TemporaryFiles(), 0u);
  EXPECT_EQ(Request(PLUGIN_METHOD_GET, "/zek-settings/v2/local/c")
                .value.Find("data")
                .Find("n")
                .GetUnsigned(),
            stored);
}

}  // namespace
}  // namespace Varn::Host::settings_test
