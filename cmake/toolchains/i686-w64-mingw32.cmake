# Cross build for 32-bit Windows with Debian's mingw-w64 compilers (posix thread model).
# Programs built here run under Wine: CTest and the build's own test discovery start them
# through wine_run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZEK_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEK_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${ZEK_MINGW_TRIPLE}-objdump)
# SSE2 for every double: x87 arithmetic would round intermediate results to 80 bits and read some
# values differently from the 64-bit builds; and the UTF-8 checks' vector paths need SSE. Every
# processor that runs a supported Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Libraries and headers come from the cross compiler's own tree or are built from source by
# the project; the build machine's /usr/include and /usr/lib are never searched.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
