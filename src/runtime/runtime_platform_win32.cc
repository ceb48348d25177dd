// clang-format off
// windows.h comes first: the other Windows headers need its types.
#include <windows.h>
#include <evntprov.h>
// clang-format on

#include <mutex>
#include <string>
#include <vector>

#include "binding/wide_text_win32.h"
#include "runtime/runtime_platform.h"

namespace Varn::Platform {
namespace {

static_assert(sizeof(TraceGuid) == sizeof(GUID), "TraceGuid must have GUID's layout");

using EventRegisterFunction = ULONG(WINAPI*)(LPCGUID, PENABLECALLBACK, PVOID, PREGHANDLE);
using EventWriteFunction = ULONG(WINAPI*)(REGHANDLE, PCEVENT_DESCRIPTOR, ULONG,
                                          PEVENT_DATA_DESCRIPTOR);
using EventUnregisterFunction = ULONG(WINAPI*)(REGHANDLE);

// The system's tracing functions take stdcall callbacks and their own records; the library's
// providers speak TraceFunctions. These adapters stand between, with the system's functions
// found once per lookup.
struct SystemTracing {
  EventRegisterFunction eventRegister = nullptr;
  EventWriteFunction eventWrite = nullptr;
  EventUnregisterFunction eventUnregister = nullptr;
  // What each registration's enable callback forwards to, owned until it is unregistered.
  struct Forward {
    REGHANDLE handle;
    TraceEnableCallback callback;
    void* context;
  };
  std::mutex mutex;
  std::vector<Forward*> forwards;
};

SystemTracing& Tracing() {
  static SystemTracing tracing;
  return tracing;
}

void NTAPI ForwardEnable(LPCGUID provider, ULONG is_enabled, UCHAR, ULONGLONG, ULONGLONG,
                         PEVENT_FILTER_DESCRIPTOR, PVOID context) {
  auto* forward = static_cast<SystemTracing::Forward*>(context);
  if (forward->callback != nullptr) {
    forward->callback(reinterpret_cast<const TraceGuid*>(provider), is_enabled, forward->context);
  }
}

uint32_t RegisterProvider(const TraceGuid* provider, TraceEnableCallback callback, void* context,
                          uint64_t* handle) {
  SystemTracing& tracing = Tracing();
  auto* forward = new SystemTracing::Forward{0, callback, context};
  {
    // Listed before the call: the system may call the enable callback before it returns.
    std::lock_guard<std::mutex> lock(tracing.mutex);
    tracing.forwards.push_back(forward);
  }
  REGHANDLE registered = 0;
  ULONG status = tracing.eventRegister(reinterpret_cast<LPCGUID>(provider), &ForwardEnable, forward,
                                       &registered);
  std::lock_guard<std::mutex> lock(tracing.mutex);
  if (status != ERROR_SUCCESS) {
    std::erase(tracing.forwards, forward);
    delete forward;
    return status;
  }
  forward->handle = registered;
  *handle = registered;
  return ERROR_SUCCESS;
}

uint32_t WriteEvent(uint64_t handle, uint16_t event_id, uint32_t count,
                    const TraceEventData* data) {
  EVENT_DESCRIPTOR descriptor{};
  descriptor.Id = event_id;
  std::vector<EVENT_DATA_DESCRIPTOR> fields(count);
  for (uint32_t i = 0; i < count; ++i) EventDataDescCreate(&fields[i], data[i].data, data[i].size);
  return Tracing().eventWrite(handle, &descriptor, count, fields.data());
}

uint32_t UnregisterProvider(uint64_t handle) {
  SystemTracing& tracing = Tracing();
  ULONG status = tracing.eventUnregister(handle);
  // Once unregistered, the system calls the enable callback no more.
  std::lock_guard<std::mutex> lock(tracing.mutex);
  std::erase_if(tracing.forwards, [handle](SystemTracing::Forward* forward) {
    if (forward->handle != handle) return false;
    delete forward;
    return true;
  });
  return status;
}

void* SystemTraceSymbol(const char* name) {
  // The library imports advapi32, so it is loaded before this runs; asking for its handle, unlike
  // loading a library, is safe while the loader runs the library's static constructors.
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  if (advapi == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(advapi, name));
}

}  // namespace

LogTime LocalTimeNow() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  LogTime time;
  time.year = local.wYear;
  time.month = local.wMonth;
  time.day = local.wDay;
  time.hour = local.wHour;
  time.minute = local.wMinute;
  time.second = local.wSecond;
  time.millisecond = local.wMilliseconds;
  return time;
}

int64_t PerformanceFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return value.QuadPart > 0 ? value.QuadPart : int64_t{1};
  }();
  return frequency;
}

int64_t MonotonicNanoseconds() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const int64_t frequency = PerformanceFrequency();
  // Whole seconds and the rest apart, so the product never overflows.
  return counter.QuadPart / frequency * 1000000000 +
         counter.QuadPart % frequency * 1000000000 / frequency;
}

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

std::string ModulePath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ModulePath), &module)) {
    return "";
  }
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) {
      path.resize(length);
      return Win32::Narrow(path);
    }
    // Long paths are cut to the buffer's size; try again with more room.
    if (path.size() >= 32768) return "";
    path.resize(path.size() * 2);
  }
}

void WriteDebuggerOutput(const char* line) { OutputDebugStringA(line); }

TraceFunctions LookUpTraceFunctions(TraceSymbolLookup lookup) {
  if (lookup == nullptr) lookup = &SystemTraceSymbol;
  auto event_register = reinterpret_cast<EventRegisterFunction>(lookup("EventRegister"));
  auto event_write = reinterpret_cast<EventWriteFunction>(lookup("EventWrite"));
  auto event_unregister = reinterpret_cast<EventUnregisterFunction>(lookup("EventUnregister"));
  if (event_register == nullptr || event_write == nullptr || event_unregister == nullptr) {
    return TraceFunctions{};
  }
  SystemTracing& tracing = Tracing();
  {
    std::lock_guard<std::mutex> lock(tracing.mutex);
    tracing.eventRegister = event_register;
    tracing.eventWrite = event_write;
    tracing.eventUnregister = event_unregister;
  }
  TraceFunctions functions;
  functions.eventRegister = &RegisterProvider;
  functions.eventWrite = &WriteEvent;
  functions.eventUnregister = &UnregisterProvider;
  return functions;
}

}  // namespace Varn::Platform
