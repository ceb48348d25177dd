// The operating-system facilities that the runtime services use: runtime_platform_posix.cc and
// runtime_platform_win32.cc.
#ifndef ZEK_RUNTIME_RUNTIME_PLATFORM_H_
#define ZEK_RUNTIME_RUNTIME_PLATFORM_H_

#include <cstdint>
#include <string>

#include "runtime/log_record.h"
#include "runtime/trace_providers.h"

namespace Varn::Platform {

// The current local wall-clock time, to the millisecond.
LogTime LocalTimeNow();

// A monotonic counter in nanoseconds, and its ticks per second.
int64_t MonotonicNanoseconds();
int64_t PerformanceFrequency();

// The calling thread's id as the operating system numbers it.
uint64_t CurrentThreadId();

// The full path, as UTF-8, of the module that holds this code: the library itself on Windows, the
// running executable on Linux; "" when it cannot be found.
std::string ModulePath();

// Hands one line to an attached debugger (OutputDebugStringA). Linux has no debugger output
// channel, so this writes nowhere there.
void WriteDebuggerOutput(const char* line);

// Finds one of the platform's tracing functions by name; null when it is missing.
using TraceSymbolLookup = void* (*)(const char* name);

// The event-tracing functions of the platform, looked up at run time through `lookup` (the
// system's own tracing library when null); all null when any is missing or the platform has none,
// which turns tracing off.
TraceFunctions LookUpTraceFunctions(TraceSymbolLookup lookup = nullptr);

}  // namespace Varn::Platform

#endif  // ZEK_RUNTIME_RUNTIME_PLATFORM_H_
