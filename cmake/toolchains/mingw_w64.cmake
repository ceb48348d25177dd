# What the two Windows toolchains share, for the ZEK_MINGW_TRIPLE they set: Debian's mingw-w64
# compilers (posix thread model), and programs that run under Wine: CTest and the build's own
# test discovery start them through wine_run.sh.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZEK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEK_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${ZEK_MINGW_TRIPLE}-objdump)

# Libraries and headers come from the cross compiler's own tree or are built from source by
# the project; the build machine's /usr/include and /usr/lib are never searched.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
