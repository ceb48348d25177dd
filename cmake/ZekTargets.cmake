# Warnings that hold for our own code only; third-party headers come in as SYSTEM. They stop
# the build only where ZEK_WARNINGS_AS_ERRORS is on (the test command's builds): a user's build
# with another compiler release must not fail on a warning that release adds.
add_library(zek_warnings INTERFACE)
target_compile_options(zek_warnings INTERFACE -Wall -Wextra)
if(ZEK_WARNINGS_AS_ERRORS)
  target_compile_options(zek_warnings INTERFACE -Werror)
endif()

# GCC 12 with optimisation (any build type but Debug) reports overlapping copies of impossible
# sizes (2^63 bytes) wherever it inlines a text literal + a temporary std::string: a known
# -Wrestrict false positive of that release, which the pattern hits in sources and tests alike.
# Off there alone; every other compiler and build keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zek_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()

add_library(zek_sanitize INTERFACE)
if(ZEK_SANITIZE)
  target_compile_options(zek_sanitize INTERFACE -fsanitize=address,undefined
                                                -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zek_sanitize INTERFACE -fsanitize=address,undefined)
endif()
if(ZEK_SANITIZE_THREAD)
  target_compile_options(zek_sanitize INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zek_sanitize INTERFACE -fsanitize=thread)
endif()

# The operating system's side of a facility lives in a file pair of twins, name_posix.cc and
# name_win32.cc (their tests name_posix_test.cc and name_win32_test.cc); the build takes the one
# of its target.
if(WIN32)
  set(ZEK_OTHER_PLATFORM_SUFFIX "_posix(_test)?\\.cc$")
else()
  set(ZEK_OTHER_PLATFORM_SUFFIX "_win32(_test)?\\.cc$")
endif()

# zek_sources(variable): every .cc of the current folder that belongs to the target platform.
function(zek_sources variable)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER sources EXCLUDE REGEX "${ZEK_OTHER_PLATFORM_SUFFIX}")
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# zek_library(name DEPS ... [EXCLUDE file.cc ...]): a static library of every .cc in the current
# folder but the excluded ones and the other platform's.
# Folders glob their sources so that adding a file needs no edit here.
function(zek_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  zek_sources(sources)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    # A folder that has no code yet still links, so dependents can name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src
                                                 ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} zek_sanitize)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} zek_sanitize PRIVATE zek_warnings)
endfunction()

# zek_skipped_platform_tests(name): a test that reports, as skipped, each of the folder's test
# files that are the other platform's, with the file's first comment line as the reason.
function(zek_skipped_platform_tests name)
  file(GLOB others CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  list(FILTER others INCLUDE REGEX "${ZEK_OTHER_PLATFORM_SUFFIX}")
  foreach(other ${others})
    get_filename_component(file ${other} NAME_WE)
    file(STRINGS ${other} reason LIMIT_COUNT 1 REGEX "^// ")
    string(REGEX REPLACE "^// " "" reason "${reason}")
    add_test(NAME ${name}.${file} COMMAND ${CMAKE_COMMAND} -E echo
             "skipped on this platform: ${file}.cc (${reason})")
    set_tests_properties(${name}.${file} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped")
  endforeach()
endfunction()

# zek_emulated_test(name): a cross build's test runs its program under the emulator, in the
# build's own Wine prefix and against the run's one Wine server.
function(zek_emulated_test name)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_server
                         ENVIRONMENT WINEPREFIX=${ZEK_WINE_PREFIX})
  endif()
endfunction()

# zek_test_folder(name DEPS ...): one GoogleTest binary of every *_test.cc in the folder.
# Tests run with the source root as working directory, so ../shared/testdata resolves.
function(zek_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  zek_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                        zek_warnings zek_sanitize)
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator each start costs a process of its own (about a second under Wine), so a
    # cross build runs each test program once, whole, rather than once per test case.
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
    zek_emulated_test(${name})
  endif()
  zek_skipped_platform_tests(${name})
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                         DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# zek_bench(name DEPS ...): a Google Benchmark binary of name.cc. It also runs once as a short
# smoke test, so a benchmark that breaks fails the test run.
function(zek_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cc)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark zek_warnings)
  add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.001
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name}_smoke PROPERTIES LABELS bench TIMEOUT 600)
  zek_emulated_test(${name}_smoke)
endfunction()

# zek_bench_folder(DEPS ...): zek_bench for every *_bench.cc of the folder.
function(zek_bench_folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cc)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    zek_bench(${name} DEPS ${ARG_DEPS})
  endforeach()
endfunction()
