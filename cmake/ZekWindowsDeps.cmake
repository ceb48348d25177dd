# Third-party code of a Windows build, all from Debian and built here with the cross compiler:
# libyaml and Google Benchmark from their Debian source packages (unpacked by
# scripts/windows_deps.sh), GoogleTest from Debian's googletest package in /usr/src, and
# RapidJSON's headers copied on their own, so that the build machine's /usr/include never
# reaches the cross compiler.
set(ZEK_WINDOWS_SOURCES "${PROJECT_SOURCE_DIR}/build-windows-sources" CACHE PATH
    "Folder with the unpacked Debian sources libyaml-* and benchmark-*")
set(ZEK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "Debian's googletest sources")
set(ZEK_RAPIDJSON_HEADERS /usr/include/rapidjson CACHE PATH "Debian's RapidJSON headers")

function(zek_find_source variable pattern)
  file(GLOB found LIST_DIRECTORIES true "${ZEK_WINDOWS_SOURCES}/${pattern}")
  list(FILTER found EXCLUDE REGEX "\\.(tar\\..*|dsc)$")
  if(NOT found)
    message(FATAL_ERROR "No ${pattern} in ${ZEK_WINDOWS_SOURCES}: run scripts/windows_deps.sh "
                        "or set ZEK_WINDOWS_SOURCES")
  endif()
  list(GET found 0 first)
  set(${variable} "${first}" PARENT_SCOPE)
endfunction()

# Third-party code builds with its own flags and warnings, apart from ours.
# Their option() calls take these plain variables (policy CMP0077) instead of their defaults.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_TESTING_SAVED ${BUILD_TESTING})
set(BUILD_TESTING OFF)
set(BUILD_SHARED_LIBS OFF)

zek_find_source(yaml_source "libyaml-*")
add_subdirectory(${yaml_source} third_party/libyaml EXCLUDE_FROM_ALL SYSTEM)
add_library(zek_yaml ALIAS yaml)

file(COPY ${ZEK_RAPIDJSON_HEADERS} DESTINATION ${CMAKE_BINARY_DIR}/third_party/include)
add_library(zek_rapidjson INTERFACE)
target_include_directories(zek_rapidjson SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/include)

set(INSTALL_GTEST OFF)
set(gtest_force_shared_crt OFF)
add_subdirectory(${ZEK_GOOGLETEST_SOURCE} third_party/googletest EXCLUDE_FROM_ALL SYSTEM)

if(ZEK_BUILD_BENCH)
  zek_find_source(benchmark_source "benchmark-*")
  set(BENCHMARK_ENABLE_TESTING OFF)
  set(BENCHMARK_ENABLE_GTEST_TESTS OFF)
  set(BENCHMARK_ENABLE_INSTALL OFF)
  set(BENCHMARK_ENABLE_WERROR OFF)
  set(BENCHMARK_INSTALL_DOCS OFF)
  # Debian's source reads its version from git, which an unpacked source has not.
  set(GIT_VERSION 0.0.0)
  add_subdirectory(${benchmark_source} third_party/benchmark EXCLUDE_FROM_ALL SYSTEM)
endif()

set(BUILD_TESTING ${BUILD_TESTING_SAVED})
