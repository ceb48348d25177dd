// The built settings library, loaded and driven through the C header and the host runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "host/runtime/host_runtime.h"
#include "zek/plugin_abi.h"

namespace Varn::Host {
namespace {

constexpr const char* kLibrary = ZEK_SETTINGS_LIBRARY;
constexpr const char* kEntry = "load_zek_settings";

CoreVersion Core(uint32_t major, uint32_t minor, uint32_t patch) { return {major, minor, patch}; }

// Each case loads into a fresh runtime against one core version; per the table, any 18.x.y is
// accepted, while majors 17 and 19 are refused whatever their minor and patch.
TEST(PluginLibraryTest, AcceptsCompatibleCoresAndRefusesOthers) {
  struct Case {
    CoreVersion core;
    bool accepted;
  };
  const Case cases[] = {
      {Core(18, 0, 0), true},  {Core(18, 5, 0), true},  {Core(18, 0, 3), true},
      {Core(17, 0, 0), false}, {Core(17, 9, 9), false}, {Core(19, 0, 0), false},
      {Core(19, 2, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.core.Text());
    HostRuntime runtime;
    // Stderr is captured around the load alone, since a refusal is reported there as an
    // assertion-style message that the rejected branch checks field by field.
    testing::internal::CaptureStderr();
    HostRuntime::LoadOutcome load = runtime.LoadLibrary(kLibrary, kEntry, c.core);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(load.ok(), c.accepted) << load.status().message();
    if (c.accepted) {
      // An accepted load must print no trace of the assertion expression.
      EXPECT_EQ(err.find("ALE-EECF0606"), std::string::npos);
      EXPECT_TRUE(runtime.Start(load.value()));
      EXPECT_EQ(runtime.ShortName(load.value()), "zek-settings");
      continue;
    }
    EXPECT_FALSE(load.ok());
    EXPECT_NE(err.find("Assertion failed!"), std::string::npos) << err;
    EXPECT_NE(err.find("Expression: ALE-EECF0606"), std::string::npos) << err;
    // The message names the library's own API version and the offered core version, e.g. "18.0.0"
    // against "17.9.9".
    EXPECT_NE(err.find("Description: zek-settings which supports plugin API 18.0.0 is not "
                       "compatible with core's plugin API " +
                       c.core.Text()),
              std::string::npos)
        << err;
    // A refused load yields no handle, and starting handle 0 must fail.
    EXPECT_FALSE(runtime.Start(0));
  }
}

TEST(PluginLibraryTest, StartsServesItsDescriptionAndStops) {
  HostRuntime runtime;
  HostRuntime::LoadOutcome load = runtime.LoadLibrary(kLibrary, kEntry);
  ASSERT_TRUE(load.ok()) << load.status().message();
  const ApiDescription* description = runtime.Description(load.value());
  ASSERT_NE(description, nullptr);
  uint32_t help_kind = description->help.kind;
  // The help entry of the description is expected to be a structure cell.
  EXPECT_EQ(help_kind, uint32_t{PLUGIN_CELL_STRUCTURE});
  EXPECT_FALSE(runtime.IsStarted(load.value()));

  ASSERT_TRUE(runtime.Start(load.value()));
  EXPECT_TRUE(runtime.IsStarted(load.value()));
  // Started twice is still one start.
  EXPECT_FALSE(runtime.Start(load.value()));

  // Stop releases the plugin's description and statistics, so both lookups come back empty
  // afterwards.
  runtime.Stop(load.value());
  EXPECT_FALSE(runtime.IsStarted(load.value()));
  EXPECT_EQ(runtime.Description(load.value()), nullptr);
  EXPECT_FALSE(runtime.MemoryStats(load.value()).has_value());
  // A path nobody serves, once the plugin is gone, is the host's 404.
  CallOutcome outcome = runtime.Call(PLUGIN_METHOD_GET, "/zek-settings/v2/ready");
  // With the plugin stopped, the call reaches no handler, and the host answers 404 and marks it
  // failed.
  EXPECT_EQ(outcome.status, 404u);
  EXPECT_TRUE(outcome.failed);
}

// Statistics are read through the first handle throughout, so changes caused by the second load
// and stop show that both share the library's heap.
TEST(PluginLibraryTest, MemoryStatisticsFollowTheLibrarysHeap) {
  HostRuntime runtime;
  HostRuntime::LoadOutcome first = runtime.LoadLibrary(kLibrary, kEntry);
  ASSERT_TRUE(first.ok()) << first.status().message();
  std::optional<PluginMemoryStats> before = runtime.MemoryStats(first.value());
  ASSERT_TRUE(before.has_value());
  EXPECT_GT(before->allocationCount, 0u);
  EXPECT_GT(before->peakLiveBytes, 0u);
  // The reserved fields stay zero.
  EXPECT_EQ(before->reserved0, 0u);
  EXPECT_EQ(before->reserved1, 0u);

  // A second plugin object of the same library allocates its API description from the same heap,
  // and frees it when it stops.
  HostRuntime::LoadOutcome second = runtime.LoadLibrary(kLibrary, kEntry);
  ASSERT_TRUE(second.ok()) << second.status().message();
  // Reading through the first handle still shows the second object's description allocations,
  // because the heap belongs to the library.
  std::optional<PluginMemoryStats> loaded = runtime.MemoryStats(first.value());
  EXPECT_GT(loaded->allocationCount, before->allocationCount);
  EXPECT_GT(loaded->allocatedBytes, before->allocatedBytes);
  runtime.Stop(second.value());
  std::optional<PluginMemoryStats> stopped = runtime.MemoryStats(first.value());
  EXPECT_GT(stopped->freeCount, loaded->freeCount);
  EXPECT_GT(stopped->freedBytes, loaded->freedBytes);
  // Peak live bytes cannot be below what was live with both loaded: e.g. 500 allocated and 200
  // freed gives 300 live, so the peak must be at least 300.
  EXPECT_GE(stopped->peakLiveBytes, loaded->allocatedBytes - loaded->freedBytes);
}

}  // namespace
}  // namespace Varn::Host
