#!/usr/bin/env bash
# Checks what a client sees of zek_settings.dll before it loads it: the export table holds
# load_zek_settings alone, and the import table names only libraries that every Windows has (no
# compiler runtime to ship beside it). Prints the size and the imports.
#   scripts/check_windows_dll.sh DLL OBJDUMP
set -euo pipefail
dll=$1
objdump=$2
table=$("$objdump" -p "$dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | sed -n 's/^\s*\[ *[0-9]*\] //p')
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$table" | sort -u)
echo "$(basename "$dll"): $(stat -c %s "$dll") bytes; exports: $(tr '\n' ' ' <<<"$exports"); imports: $(tr '\n' ' ' <<<"$imports")"
if [ "$exports" != load_zek_settings ]; then
  echo "check_windows_dll: $dll must export load_zek_settings alone" >&2
  exit 1
fi
while read -r name; do
  case "${name,,}" in
    kernel32.dll | advapi32.dll | msvcrt.dll | api-ms-win-crt-*.dll) ;;
    *) echo "check_windows_dll: $dll imports $name, which Windows does not ship" >&2; exit 1 ;;
  esac
done <<<"$imports"
