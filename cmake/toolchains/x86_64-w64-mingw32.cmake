# Cross build for 64-bit Windows: the same sources as the 32-bit DLL with 8-byte pointers.
set(ZEK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_w64.cmake)
