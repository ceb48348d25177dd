#!/usr/bin/env bash
# Builds everything and runs every test through CTest: an optimised build (with the benchmarks as
# smoke tests), the 32-bit and the 64-bit Windows builds of the same sources run under Wine, and an
# AddressSanitizer/UBSan build. Exits non-zero on any failure.
#
# The optimised pass builds a clean clone of the committed tree in CMake Release, as a user's
# `cmake -DCMAKE_BUILD_TYPE=Release` build does, so that a file missing from a commit or a
# warning of the optimiser shows here and not on the user's machine. Both passes stop on any
# warning in our own code (ZEK_WARNINGS_AS_ERRORS). Uncommitted changes are not in the clone:
# commit first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# build-release/src: the clone; build-release/bin: its Linux build; build-release/<triple>: its
# Windows builds. Tests run from the clone and read
# ../shared/testdata, so the clone gets a ../shared that leads to ours.
release=build-release
rm -rf "$release/src"
mkdir -p "$release"
git clone -q --no-checkout . "$release/src"
git -C "$release/src" checkout -q --detach "$(git rev-parse HEAD)"
if [ -d ../shared ]; then
  ln -sfn "$(cd ../shared && pwd)" "$release/shared"
fi
cmake -S "$release/src" -B "$release/bin" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZEK_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
cmake --build "$release/bin" -j "$jobs"
ctest --test-dir "$release/bin" --output-on-failure -j "$jobs"

# The Windows passes: the DLL as the client loads it (32-bit, the target) and the same sources as a
# 64-bit build, each with its suites run under Wine, one process per test program.
# ZEK_SKIP_WINDOWS=1 skips both for quick local runs.
if [ "${ZEK_SKIP_WINDOWS:-0}" != 1 ]; then
  export WINEDEBUG=-all
  sources="$PWD/build-windows-sources"
  ./scripts/windows_deps.sh "$sources"
  for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    start=$SECONDS
    dir="$release/$triple"
    cmake -S "$release/src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          --toolchain "$PWD/$release/src/cmake/toolchains/$triple.cmake" \
          -DZEK_WINDOWS_SOURCES="$sources" -DZEK_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ./scripts/check_windows_dll.sh "$dir/src/settings/zek_settings.dll" "$triple-objdump"
    # Whether this machine runs such programs is found out, not assumed: some kernels have 32-bit
    # execution turned off.
    probe="$dir/probe.exe"
    printf 'int main(void) { return 0; }\n' | "$triple-gcc" -x c - -o "$probe"
    if WINEPREFIX="$PWD/$dir/wine-prefix" "$release/src/cmake/toolchains/wine_run.sh" "$probe" \
        >/dev/null 2>&1; then
      ctest --test-dir "$dir" --output-on-failure -j "$jobs"
      echo "test: the $triple pass took $((SECONDS - start)) s"
    else
      echo "test: this machine cannot run $triple programs under Wine; $triple was built and checked, not run"
    fi
  done
fi

if [ "${ZEK_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEK_SANITIZE=ON \
        -DZEK_BUILD_BENCH=OFF -DZEK_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi

# ---- Reliability passes: fuzzing, ThreadSanitizer, soak -----------------------------------------
# Kept in this one block. ZEK_SKIP_RELIABILITY=1 skips it; ZEK_FUZZ_SECONDS sets the fuzzing time
# per target (30 s here; long runs are fuzz/run_fuzz.sh's).
if [ "${ZEK_SKIP_RELIABILITY:-0}" != 1 ]; then
  # The optimised zek-host under a minute of GETs and PATCHes with an event reader, then a burst
  # of the largest bodies: no error answers, no growth, the library's heap given back.
  ./scripts/soak.sh "$release/bin"

  # libFuzzer targets built with clang-14, ASan and UBSan, the library instrumented as well: the
  # committed regression corpus once through each target, then each target fuzzed briefly.
  fuzz_flags="-fsanitize=fuzzer-no-link,address,undefined"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZEK_FUZZ=ON -DZEK_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$fuzz_flags" \
        -DCMAKE_CXX_FLAGS="$fuzz_flags" "${launcher[@]}" >/dev/null
  fuzz_targets=(json_fuzz msgpack_fuzz yaml_fuzz round_trip_fuzz boundary_fuzz settings_types_fuzz
                request_fuzz)
  cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]}"
  ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
  WORK_DIR="$PWD/build-fuzz/fuzz-work" ./fuzz/run_fuzz.sh build-fuzz "${ZEK_FUZZ_SECONDS:-30}" \
    "${fuzz_targets[@]}"

  # ThreadSanitizer over the programs whose code runs on several threads: the host runtime, the
  # logging, and zek-host (its HTTP front, the /events stream) through its end-to-end tests. Every
  # process reports into one folder, zek-host children included, and a report fails the pass.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_SANITIZE_THREAD=ON \
        -DZEK_BUILD_BENCH=OFF -DZEK_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
  cmake --build build-tsan -j "$jobs" --target host_tests runtime_tests zek_host_tests
  reports="$PWD/build-tsan/reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  for program in host/host_tests runtime/runtime_tests zek_host/zek_host_tests; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/tsan" \
      "build-tsan/tests/$program" --gtest_brief=1
  done
  if compgen -G "$reports/tsan*" >/dev/null; then
    cat "$reports"/tsan*
    echo "test: ThreadSanitizer reported the races above" >&2
    exit 1
  fi
fi
