#!/usr/bin/env bash
# Installs the Debian packages the build needs, once. Fast when everything is there:
# dpkg is asked first and apt-get runs only for what is missing. The Windows builds need the i386
# architecture (for wine32) and Debian's source lists (for the sources they cross-compile); both
# are enabled here when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libyaml-dev rapidjson-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libsqlite3-dev libssl-dev
  # zek-host's walkthrough, end-to-end tests and HTTP benchmarks
  curl wrk
  # peers measured by the benchmarks
  nlohmann-json3-dev libyaml-cpp-dev libmsgpack-cxx-dev libspdlog-dev
  # the Windows DLL: cross compilers (posix threads), Wine for 32- and 64-bit programs, and what
  # unpacks and provides the third-party sources they compile
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32 wine64 dpkg-dev googletest
  # the console's browser test: headless Chromium driven by Selenium (Debian's python3 only)
  chromium chromium-driver python3-selenium
  # bench/scaling.sh draws its charts with gnuplot
  gnuplot-nox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The OpenAPI test validates zek-host's document with openapi-spec-validator, which Debian 12
# does not package; the test skips, saying so, where it is not installed.
if ! command -v openapi-spec-validator >/dev/null; then
  echo "setup: note: openapi-spec-validator is not installed; the OpenAPI test will skip" >&2
fi
sources=/etc/apt/sources.list.d/zek-deb-src.sources
need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
need_sources=0
grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ || need_sources=1
[ ${#missing[@]} -eq 0 ] && [ $need_i386 = 0 ] && [ $need_sources = 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
if [ $need_i386 = 1 ]; then
  echo "setup: enabling the i386 architecture (for wine32)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
if [ $need_sources = 1 ]; then
  echo "setup: enabling Debian's source lists in $sources"
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
    'Suites: bookworm bookworm-updates' 'Components: main' \
    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    "${sudo_cmd[@]}" tee "$sources" >/dev/null
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
