#include <malloc.h>
#include <windows.h>

#include "binding/region_memory.h"

namespace Varn {

void* ReserveRegion(size_t bytes) {
  // Committed pages read as zero, as the pool expects of a fresh region.
  return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void ReleaseRegion(void* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }

size_t SystemBlockSize(void* block) { return _msize(block); }

}  // namespace Varn
