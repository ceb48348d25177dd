#!/usr/bin/env bash
# start | stop: the Wine server of one test run, in that run's own prefix ($WINEPREFIX).
#
# Wine's server exits a few seconds after its last program; a program that starts in that moment
# fails at once with "wine client error: recvmsg: Connection reset by peer", and its test fails
# with it. A run therefore keeps one server up from its first program to its last. The prefix is
# the build's own so that another run on the same machine neither shares nor stops this server.
set -u
: "${WINEPREFIX:?the test run sets WINEPREFIX}"
case "${1:-}" in
  start)
    # The server and Wine's services outlive this script: they must not hold the test runner's
    # pipes open, or the runner waits for them to the end.
    for fd in /proc/$$/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
    done
    mkdir -p "$WINEPREFIX"
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    wineserver -p </dev/null >/dev/null 2>&1 || exit 1
    # Wine's own services start here, with no pipe of the runner's: started by the first test
    # program they would hold its output open. A new prefix is made here too (some 15 s), once,
    # rather than by several test programs at once. The 64-bit loader also runs where 32-bit
    # programs cannot.
    loader=wine
    [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
    update=
    [ -f "$WINEPREFIX/system.reg" ] || update=-u
    WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d "$loader" wineboot $update \
        </dev/null >/dev/null 2>&1
    exit 0 ;;
  stop)
    wineserver -k 2>/dev/null
    exit 0 ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2 ;;
esac
