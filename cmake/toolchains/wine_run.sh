#!/bin/sh
# Runs a Windows program under Wine as a test runner needs it: quiet, in the Wine prefix of
# $WINEPREFIX (Wine's default when unset), with the program's exit status passed on. 64-bit
# programs are started through wine64 where Debian installs it off the PATH.
export WINEDEBUG="${WINEDEBUG:--all}"
# A crash ends the program with its exception code instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d}"
loader=wine
case "$(od -An -tx1 -j "$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')" -N6 "$1" | tr -d ' ')" in
  504500006486) [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64 ;;
esac
exec "$loader" "$@"
