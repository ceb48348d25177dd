#!/usr/bin/env bash
# A soak of zek-host: a wrk mix of GETs and PATCHes of a local category on 8 connections with an
# /events reader beside it, then a burst of parallel bodies of the largest size taken. Fails on
# any error answer or socket error, on resident memory that grew more than 10% from its level
# after the first 10 seconds to the end of the run, on a library heap that does not come back to
# its starting live bytes once the reader has gone, and on a peak resident size of 256 MB or
# more.
#   scripts/soak.sh [BUILD_DIR]     (default build-release/bin; SOAK_SECONDS, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release/bin}
seconds=${SOAK_SECONDS:-60}
burst=14
body_bytes=$((8 * 1024 * 1024))
peak_limit_kb=$((256 * 1024))
for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "soak: $*" >&2; exit 1; }

"$build/host/zek_host/zek-host" --install-dir "$work/data" >"$work/host.out" 2>"$work/host.err" &
host=$!
pids+=("$host")
# It prints its token once its plugins have started.
for _ in $(seq 600); do
  grep -q 'token:' "$work/host.out" 2>/dev/null && break
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
grep -q 'token:' "$work/host.out" || { cat "$work/host.err" >&2; fail "zek-host did not start"; }
IFS=: read -r _ _ port token _ <"$work/data/lockfile"
base="http://127.0.0.1:$port"
auth="Authorization: Basic $(printf 'zek:%s' "$token" | base64)"
category="$base/zek-settings/v2/local/soak"
status_kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$host/status"; }
live_bytes() {
  curl -sf -H "$auth" "$base/host/v1/memory" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["zek-settings"]["liveBytes"])'
}

curl -sf -X PATCH -H "$auth" -H 'Content-Type: application/json' \
  -d '{"schemaVersion":1,"data":{"quality":"high","n":0}}' "$category" >/dev/null
curl -sf -H "$auth" "$category" >/dev/null
start_live=$(live_bytes)

curl -sN -H "$auth" "$base/events?prefix=/zek-settings/" >"$work/events.txt" &
reader=$!
pids+=("$reader")
wrk -t2 -c8 -d"${seconds}s" -s bench/soak_mix.lua -H "$auth" "$category" >"$work/wrk.txt" &
load=$!
sleep 10
rss_at_10=$(status_kb VmRSS)
wait "$load"
rss_at_end=$(status_kb VmRSS)
soak_peak=$(status_kb VmHWM)
kill "$reader"
wait "$reader" 2>/dev/null || true
events=$(grep -c '^data: ' "$work/events.txt" || true)
cat "$work/wrk.txt"
if grep -qE 'Non-2xx|Socket errors' "$work/wrk.txt"; then fail "error answers under the mix"; fi
[ "$events" -gt 0 ] || fail "the /events reader saw no event"

# The host thread lets the reader's queue go once it sees the connection closed.
end_live=
for _ in $(seq 50); do
  end_live=$(live_bytes)
  [ "$end_live" = "$start_live" ] && break
  sleep 0.1
done

python3 - "$burst" "$body_bytes" >"$work/body.json" <<'PY'
import sys
count, size = int(sys.argv[1]), int(sys.argv[2])
head, tail = '{"schemaVersion":1,"data":{"blob":"', '"}}'
sys.stdout.write(head + 'x' * (size - len(head) - len(tail)) + tail)
PY
burst_pids=()
for i in $(seq "$burst"); do
  curl -s -o /dev/null -w '%{http_code}\n' -X PATCH -H "$auth" -H 'Content-Type: application/json' \
    --data-binary @"$work/body.json" "$base/zek-settings/v2/local/burst" >"$work/burst.$i" &
  burst_pids+=($!)
done
for pid in "${burst_pids[@]}"; do wait "$pid"; done
burst_peak=$(status_kb VmHWM)
codes=$(cat "$work"/burst.* | sort | uniq -c | tr -s ' \n' ' ')

kill -TERM "$host"
wait "$host" || fail "zek-host did not stop cleanly"
pids=()

echo "soak: ${seconds}s mix, $events events read; resident $rss_at_10 kB after 10 s, $rss_at_end kB at the end; peak $soak_peak kB"
echo "soak: library live bytes $start_live at the start, $end_live after the reader left"
echo "soak: burst of $burst bodies of $body_bytes bytes: answers $codes; peak $burst_peak kB"
[ "$end_live" = "$start_live" ] || fail "the library heap holds $end_live bytes, not $start_live"
[ "$rss_at_end" -le $((rss_at_10 * 11 / 10)) ] || fail "resident memory grew by more than 10%"
[ "$soak_peak" -lt "$peak_limit_kb" ] || fail "peak resident memory under the mix is $soak_peak kB"
[ "$burst_peak" -lt "$peak_limit_kb" ] || fail "peak resident memory under the burst is $burst_peak kB"
for f in "$work"/burst.*; do
  [ "$(cat "$f")" = 204 ] || fail "a burst body was answered $(cat "$f")"
done
echo "soak: passed"
