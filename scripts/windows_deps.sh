#!/usr/bin/env bash
# Unpacks, once, the Debian source packages that a Windows build compiles with the cross compiler:
# libyaml and Google Benchmark (GoogleTest comes from /usr/src/googletest, RapidJSON's headers from
# /usr/include/rapidjson). Nothing is fetched from anywhere but Debian's own archive, through the
# source lists that scripts/setup.sh enables.
#   scripts/windows_deps.sh [FOLDER]    (default: build-windows-sources beside this checkout's files)
set -euo pipefail
dest=${1:-"$(cd "$(dirname "$0")/.." && pwd)/build-windows-sources"}
mkdir -p "$dest"
cd "$dest"
for package in libyaml benchmark; do
  if ! compgen -G "$package-[0-9]*/CMakeLists.txt" >/dev/null; then
    echo "windows_deps: unpacking the Debian source of $package into $dest"
    apt-get source -qq "$package" >/dev/null 2>apt-source.log || {
      cat apt-source.log >&2
      echo "windows_deps: apt-get source $package failed (are deb-src lists enabled? run scripts/setup.sh)" >&2
      exit 1
    }
  fi
done
