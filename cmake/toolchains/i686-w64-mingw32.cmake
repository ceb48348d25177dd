# Cross build for 32-bit Windows, the client's own platform.
set(ZEK_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# SSE2 for every double: x87 arithmetic would round intermediate results to 80 bits and read some
# values differently from the 64-bit builds; and the UTF-8 checks' vector paths need SSE. Every
# processor that runs a supported Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw_w64.cmake)
