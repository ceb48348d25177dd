// The operating system's side of the value arena's memory: reserving and releasing whole regions
// of committed, readable and writable memory for the page pool, and the size the C runtime's heap
// gives a block for the heap statistics. region_memory_posix.cc and region_memory_win32.cc.
#ifndef ZEK_BINDING_REGION_MEMORY_H_
#define ZEK_BINDING_REGION_MEMORY_H_

#include <cstddef>

namespace Varn {

// A page-aligned region of `bytes` bytes, zero-filled, or null when the system refuses.
[[nodiscard]] void* ReserveRegion(size_t bytes);
// Returns a region obtained from ReserveRegion with the same size.
void ReleaseRegion(void* base, size_t bytes);

// The usable size of a non-null block from the C runtime's malloc: at least what was asked for.
[[nodiscard]] size_t SystemBlockSize(void* block);

}  // namespace Varn

#endif  // ZEK_BINDING_REGION_MEMORY_H_
