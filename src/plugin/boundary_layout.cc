// The byte layout of every record that crosses the host boundary, checked where the library is
// compiled. With 32-bit pointers these are the client's own layouts, word for word: the 12-byte
// cell, the 17-byte structure entry and boundary result, the 16-byte named argument, the request of
// twelve 32-bit words, the 62-byte response, the load record of seven words. With 64-bit pointers
// each pointer, and the length or count paired with it, is 8 bytes wide and the records marked
// packed in the header stay packed. A field that moves fails the build on the platform it moved on.
#include <cstddef>

#include "zek/plugin_abi.h"

namespace Varn {
namespace {

constexpr size_t P = sizeof(void*);
static_assert(P == 4 || P == 8);
static_assert(sizeof(size_t) == P && sizeof(uintptr_t) == P);

// Cell: kind, then an 8-byte payload that is a pointer and a length when the pointer is 4 bytes.
constexpr size_t kCell = P == 4 ? 12 : 20;
static_assert(sizeof(PluginCell) == kCell);
static_assert(offsetof(PluginCell, kind) == 0);
static_assert(offsetof(PluginCell, payload) == 4);
static_assert(offsetof(PluginCell, payload.boolean) == 4);
static_assert(offsetof(PluginCell, payload.i64) == 4);
static_assert(offsetof(PluginCell, payload.u64) == 4);
static_assert(offsetof(PluginCell, payload.f64) == 4);
static_assert(offsetof(PluginCell, payload.string.text) == 4);
static_assert(offsetof(PluginCell, payload.string.length) == 4 + P);
static_assert(offsetof(PluginCell, payload.blob.bytes) == 4);
static_assert(offsetof(PluginCell, payload.blob.length) == 4 + P);
static_assert(offsetof(PluginCell, payload.collection.cells) == 4);
static_assert(offsetof(PluginCell, payload.collection.count) == 4 + P);
static_assert(offsetof(PluginCell, payload.structure.entries) == 4);
static_assert(offsetof(PluginCell, payload.structure.count) == 4 + P);

static_assert(sizeof(PluginStructEntry) == P + kCell + 1);
static_assert(offsetof(PluginStructEntry, key) == 0);
static_assert(offsetof(PluginStructEntry, value) == P);
static_assert(offsetof(PluginStructEntry, keyOwned) == P + kCell);

constexpr size_t kResult = kCell + P + 1;
static_assert(sizeof(PluginBoundaryResult) == kResult);
static_assert(offsetof(PluginBoundaryResult, value) == 0);
static_assert(offsetof(PluginBoundaryResult, errorText) == kCell);
static_assert(offsetof(PluginBoundaryResult, failed) == kCell + P);

static_assert(sizeof(PluginNamedArgument) == P + kCell);
static_assert(offsetof(PluginNamedArgument, name) == 0);
static_assert(offsetof(PluginNamedArgument, value) == P);

// Request: twelve words; with 8-byte pointers the 32-bit words before a pointer are padded to 8.
static_assert(sizeof(PluginRequest) == 12 * P);
static_assert(offsetof(PluginRequest, method) == 0 * P);
static_assert(offsetof(PluginRequest, path) == 1 * P);
static_assert(offsetof(PluginRequest, arguments) == 2 * P);
static_assert(offsetof(PluginRequest, argumentCount) == 3 * P);
static_assert(offsetof(PluginRequest, reserved) == 4 * P);
static_assert(offsetof(PluginRequest, headers) == 5 * P);
static_assert(offsetof(PluginRequest, headerCount) == 6 * P);
static_assert(offsetof(PluginRequest, contentType) == 7 * P);
static_assert(offsetof(PluginRequest, body) == 8 * P);
static_assert(offsetof(PluginRequest, bodyLength) == 9 * P);
static_assert(offsetof(PluginRequest, callerHandle) == 10 * P);
static_assert(offsetof(PluginRequest, functionName) == 11 * P);

static_assert(sizeof(PluginHeader) == 2 * P);
static_assert(offsetof(PluginHeader, value) == P);

// Response, packed: 62 bytes with 4-byte pointers.
static_assert(sizeof(PluginResponse) == kResult + 13 + 8 * P);
static_assert(P != 4 || sizeof(PluginResponse) == 62);
static_assert(offsetof(PluginResponse, result) == 0);
static_assert(offsetof(PluginResponse, resultFlag) == kResult);
static_assert(offsetof(PluginResponse, encoding) == kResult + 1);
static_assert(offsetof(PluginResponse, status) == kResult + 5);
static_assert(offsetof(PluginResponse, replyText) == kResult + 9);
static_assert(offsetof(PluginResponse, headers) == kResult + 9 + P);
static_assert(offsetof(PluginResponse, headerCount) == kResult + 9 + 2 * P);
static_assert(offsetof(PluginResponse, streamRead) == kResult + 9 + 3 * P);
static_assert(offsetof(PluginResponse, streamRelease) == kResult + 9 + 4 * P);
static_assert(offsetof(PluginResponse, streamInfo) == kResult + 9 + 5 * P);
static_assert(offsetof(PluginResponse, reserved) == kResult + 9 + 6 * P);
static_assert(offsetof(PluginResponse, stream) == kResult + 13 + 6 * P);
static_assert(offsetof(PluginResponse, release) == kResult + 13 + 7 * P);

// Event: name, the packed payload cell, the context, aligned as the compiler aligns a pointer.
constexpr size_t kEventContext = (P + kCell + P - 1) / P * P;
static_assert(offsetof(PluginEvent, name) == 0);
static_assert(offsetof(PluginEvent, payload) == P);
static_assert(offsetof(PluginEvent, context) == kEventContext);
static_assert(sizeof(PluginEvent) == kEventContext + P);

// Host record: the table and the handle, two 32-bit words with 4-byte pointers.
static_assert(sizeof(PluginHostRecord) == 2 * P);
static_assert(offsetof(PluginHostRecord, api) == 0);
static_assert(offsetof(PluginHostRecord, handle) == P);
static_assert(sizeof(PluginHostApi) == 10 * P);

// Memory statistics: six 64-bit counters and two 32-bit zeros, the same on every platform.
static_assert(sizeof(PluginMemoryStats) == 56);
static_assert(offsetof(PluginMemoryStats, peakLiveBytes) == 0);
static_assert(offsetof(PluginMemoryStats, peakLiveCount) == 8);
static_assert(offsetof(PluginMemoryStats, allocatedBytes) == 16);
static_assert(offsetof(PluginMemoryStats, allocationCount) == 24);
static_assert(offsetof(PluginMemoryStats, freedBytes) == 32);
static_assert(offsetof(PluginMemoryStats, freeCount) == 40);
static_assert(offsetof(PluginMemoryStats, reserved0) == 48);
static_assert(offsetof(PluginMemoryStats, reserved1) == 52);

static_assert(sizeof(PluginCallbacks) == 3 * P);
static_assert(offsetof(PluginCallbacks, stop) == P);
static_assert(offsetof(PluginCallbacks, memoryStats) == 2 * P);

// Load record: seven 32-bit words with 4-byte pointers.
constexpr size_t kAfterVersion = P == 4 ? 12 : 16;
static_assert(sizeof(PluginLoadRecord) == kAfterVersion + 4 * P);
static_assert(P != 4 || sizeof(PluginLoadRecord) == 28);
static_assert(offsetof(PluginLoadRecord, major) == 0);
static_assert(offsetof(PluginLoadRecord, minor) == 4);
static_assert(offsetof(PluginLoadRecord, patch) == 8);
static_assert(offsetof(PluginLoadRecord, callbacks) == kAfterVersion);
static_assert(offsetof(PluginLoadRecord, context) == kAfterVersion + P);
static_assert(offsetof(PluginLoadRecord, shortName) == kAfterVersion + 2 * P);
static_assert(offsetof(PluginLoadRecord, description) == kAfterVersion + 3 * P);

static_assert(offsetof(PluginFunctionDescription, name) == 0);
static_assert(offsetof(ApiDescription, functions) == 0);
static_assert(offsetof(ApiDescription, functionCount) == P);
static_assert(offsetof(ApiDescription, help) == 2 * P);

}  // namespace
}  // namespace Varn
