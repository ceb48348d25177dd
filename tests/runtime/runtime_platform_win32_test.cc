// The Windows side of the runtime: event tracing found at run time through the system's own
// functions, which take stdcall callbacks and records of their own.
// clang-format off
// windows.h comes first: the other Windows headers need its types.
#include <windows.h>
#include <evntprov.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/runtime_platform.h"
#include "runtime/trace_providers.h"

namespace Varn {
namespace {

// What the fake system functions saw.
struct SystemCalls {
  std::vector<GUID> registered;
  std::vector<USHORT> written_ids;
  std::vector<std::string> written_names;
  std::vector<REGHANDLE> unregistered;
};
SystemCalls* g_calls = nullptr;

// Each provider is switched on by a listening session while it registers.
ULONG WINAPI FakeEventRegister(LPCGUID provider, PENABLECALLBACK callback, PVOID context,
                               PREGHANDLE handle) {
  g_calls->registered.push_back(*provider);
  *handle = 500 + g_calls->registered.size();
  callback(provider, 1, 0, 0, 0, nullptr, context);
  return ERROR_SUCCESS;
}

ULONG WINAPI FakeEventWrite(REGHANDLE, PCEVENT_DESCRIPTOR descriptor, ULONG count,
                            PEVENT_DATA_DESCRIPTOR data) {
  g_calls->written_ids.push_back(descriptor->Id);
  if (count == 2) {
    g_calls->written_names.emplace_back(reinterpret_cast<const char*>(data[1].Ptr),
                                        data[1].Size - 1);
  }
  return ERROR_SUCCESS;
}

ULONG WINAPI FakeEventUnregister(REGHANDLE handle) {
  g_calls->unregistered.push_back(handle);
  return ERROR_SUCCESS;
}

// A system whose tracing library offers the functions named in `g_offered` only.
std::vector<std::string> g_offered;
void* FakeLookup(const char* name) {
  std::string wanted(name);
  bool offered = false;
  for (const std::string& each : g_offered) offered = offered || each == wanted;
  if (!offered) return nullptr;
  if (wanted == "EventRegister") return reinterpret_cast<void*>(&FakeEventRegister);
  if (wanted == "EventWrite") return reinterpret_cast<void*>(&FakeEventWrite);
  if (wanted == "EventUnregister") return reinterpret_cast<void*>(&FakeEventUnregister);
  return nullptr;
}

TEST(RuntimePlatformWin32Test, TracingIsOffWhenAFunctionIsMissing) {
  SystemCalls calls;
  g_calls = &calls;
  const std::vector<std::vector<std::string>> systems = {
      {},
      {"EventRegister", "EventWrite"},
      {"EventWrite", "EventUnregister"},
      {"EventRegister", "EventUnregister"},
  };
  for (const std::vector<std::string>& offered : systems) {
    g_offered = offered;
    TraceFunctions functions = Platform::LookUpTraceFunctions(&FakeLookup);
    EXPECT_FALSE(functions.Available());
    TraceProviders providers;
    providers.Start(functions, Platform::PerformanceFrequency(), Platform::CurrentThreadId());
    EXPECT_FALSE(providers.IsOn());
    EXPECT_FALSE(providers.WriteThreadName(1, "worker"));
    providers.Stop();
  }
  EXPECT_TRUE(calls.registered.empty());
  g_calls = nullptr;
}

TEST(RuntimePlatformWin32Test, ProvidersSpeakThroughTheSystemFunctions) {
  SystemCalls calls;
  g_calls = &calls;
  g_offered = {"EventRegister", "EventWrite", "EventUnregister"};
  TraceFunctions functions = Platform::LookUpTraceFunctions(&FakeLookup);
  ASSERT_TRUE(functions.Available());
  {
    TraceProviders providers;
    providers.Start(functions, Platform::PerformanceFrequency(), Platform::CurrentThreadId());
    ASSERT_TRUE(providers.IsOn());
    ASSERT_EQ(calls.registered.size(), static_cast<size_t>(TraceProviders::kCount));
    for (int i = 0; i < TraceProviders::kCount; ++i) {
      EXPECT_EQ(std::memcmp(&calls.registered[i], &providers.At(i).id, sizeof(GUID)), 0);
      // The enable callback reached the provider through the stdcall forwarder.
      EXPECT_TRUE(providers.At(i).enabled.load());
    }
    EXPECT_TRUE(providers.WriteThreadName(7, "worker"));
    providers.Stop();
  }
  EXPECT_EQ(calls.written_names, (std::vector<std::string>{"Main thread", "worker"}));
  EXPECT_EQ(calls.written_ids, (std::vector<USHORT>(2, TraceProviders::kThreadNameEventId)));
  EXPECT_EQ(calls.unregistered.size(), static_cast<size_t>(TraceProviders::kCount));
  g_calls = nullptr;
}

TEST(RuntimePlatformWin32Test, ModulePathAndClocks) {
  // The tests link the runtime statically, so the module that holds it is this program.
  std::string path = Platform::ModulePath();
  EXPECT_TRUE(path.ends_with(".exe")) << path;
  int64_t first = Platform::MonotonicNanoseconds();
  Sleep(2);
  EXPECT_GT(Platform::MonotonicNanoseconds(), first);
  LogTime now = Platform::LocalTimeNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_LT(now.millisecond, 1000);
}

}  // namespace
}  // namespace Varn
