#!/usr/bin/env bash
# What /events readers cost zek-host (bench/README.md):
#   PATCH of a local category on 8 connections with K = 0, 8, 32 and 64 readers of every event
#     connected, each K against K = 0 in the same round (goal: at least 0.5 at 8 readers)
#   zek-host's CPU time per reader per event delivered: the growth of its utime + stime
#     (/proc/<pid>/stat) over a run beyond what K = 0 spent per PATCH, divided by the events the
#     readers received (goal: at most 5 us); the whole CPU time per delivery is printed beside it
#   GET /zek-settings/v2/ready every 50 ms beside 500 readers, with no load, under PATCHes on
#     one connection and on 8, against the same with no reader (goal: within 100 ms)
# The readers are one python3 process holding every socket, counting the events it reads. It
# shares the two cores with zek-host and wrk, so every figure includes that competition.
# Environment: BUILD (default build-rel), DURATION (10s), ROUNDS (3), READERS ("0 8 32 64"),
# CROWD (500); TMPDIR holds zek-host's install directory (TMPDIR=/dev/shm: PATCHes are not held
# back by fsync, so many more events flow).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-rel}
duration=${DURATION:-10s}
rounds=${ROUNDS:-3}
read -r -a reader_counts <<<"${READERS:-0 8 32 64}"
crowd=${CROWD:-500}
python=/usr/bin/python3
for tool in wrk curl "$python"; do
  command -v "$tool" >/dev/null || { echo "events_readers: $tool is missing" >&2; exit 1; }
done
[ -x "$build/host/zek_host/zek-host" ] ||
  { echo "events_readers: build $build/host/zek_host/zek-host first" >&2; exit 1; }
[ "${reader_counts[0]}" = 0 ] || { echo "events_readers: READERS must start with 0" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The readers: argv port token count. Prints "ready" once every answer's head is in, then reads
# until SIGTERM; then, once the stream has been quiet for half a second, "events E dropped D":
# the events received over all readers, and the readers whose connection the host closed.
cat >"$work/readers.py" <<'PY'
import base64, selectors, signal, socket, sys, time
port, token, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
request = ("GET /events HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Basic %s\r\n\r\n" % (
    port, base64.b64encode(b"zek:" + token.encode()).decode())).encode()
selector = selectors.DefaultSelector()
readers = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", int(port)))
    s.sendall(request)
    s.setblocking(False)
    # head: bytes before the head's end; tail: the last bytes, so that a "data: " split across
    # two reads is counted once.
    reader = {"socket": s, "head": b"", "in": False, "tail": b"", "events": 0, "closed": False}
    readers.append(reader)
    selector.register(s, selectors.EVENT_READ, reader)
stopping = False
def stop(*_):
    global stopping
    stopping = True
signal.signal(signal.SIGTERM, stop)
waiting = count
if waiting == 0:
    print("ready", flush=True)
quiet_since = time.monotonic()
while True:
    ready = selector.select(timeout=0.1)
    if ready:
        quiet_since = time.monotonic()
    for key, _ in ready:
        reader = key.data
        try:
            data = reader["socket"].recv(1 << 16)
        except BlockingIOError:
            continue
        except OSError:
            data = b""
        if not data:
            reader["closed"] = True
            selector.unregister(reader["socket"])
            reader["socket"].close()
            continue
        if not reader["in"]:
            reader["head"] += data
            end = reader["head"].find(b"\r\n\r\n")
            if end < 0:
                continue
            if not reader["head"].startswith(b"HTTP/1.1 200"):
                sys.exit("events_readers: /events answered " + reader["head"][:40].decode())
            data = reader["head"][end + 4:]
            reader["in"] = True
            waiting -= 1
            if waiting == 0:
                print("ready", flush=True)
        text = reader["tail"] + data
        reader["events"] += text.count(b"data: ")
        reader["tail"] = text[-5:]
    if stopping and time.monotonic() - quiet_since > 0.5:
        break
print("events %d dropped %d" % (sum(r["events"] for r in readers),
                                sum(1 for r in readers if r["closed"])), flush=True)
PY

"$build/host/zek_host/zek-host" --install-dir "$work/data" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
pids+=("$host_pid")
for _ in $(seq 100); do [ -s "$work/data/lockfile" ] && break; sleep 0.1; done
IFS=: read -r _ _ host_port token _ <"$work/data/lockfile"
auth="Authorization: Basic $(printf 'zek:%s' "$token" | base64)"
base="http://127.0.0.1:$host_port"
category="$base/zek-settings/v2/local/bench"
curl -sf -X PATCH -H "$auth" -H 'Content-Type: application/json' \
  -d '{"schemaVersion":1,"data":{"quality":"high","volume":7}}' "$category" >/dev/null

# zek-host's utime + stime so far, in seconds.
ticks_per_second=$(getconf CLK_TCK)
cpu_seconds() {
  awk -v hz="$ticks_per_second" '{ sub(/^.*\) /, ""); printf "%.3f\n", ($12 + $13) / hz }' \
    "/proc/$host_pid/stat"
}

# Starts `count` readers in the background (readers_pid, readers_out) and waits until every one
# has its answer's head.
start_readers() {
  readers_out="$work/readers.$1.out"
  "$python" "$work/readers.py" "$host_port" "$token" "$1" >"$readers_out" &
  readers_pid=$!
  pids+=("$readers_pid")
  for _ in $(seq 600); do
    grep -qs ready "$readers_out" && return
    kill -0 "$readers_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "events_readers: $1 readers did not connect" >&2
  exit 1
}
# Stops the readers and, once they have drained, sets events and dropped from their report.
stop_readers() {
  kill -TERM "$readers_pid"
  wait "$readers_pid" || true
  read -r events dropped < <(awk '/^events/ { print $2, $4 }' "$readers_out")
}

# Prints "requests/s requests p50 p99" of a wrk PATCH run on $connections connections (8 when
# unset; latencies in microseconds).
measure_patch() {
  local c=${connections:-8}
  wrk -t"$((c < 2 ? c : 2))" -c"$c" -d"$duration" --latency -s bench/patch_category.lua -H "$auth" "$category" | awk '
    function us(v) { if (v ~ /us$/) return v + 0; if (v ~ /ms$/) return v * 1000; if (v ~ /s$/) return v * 1000000; return v }
    /^ +50%/ { p50 = us($2) } /^ +99%/ { p99 = us($2) } /^Requests\/sec:/ { rps = $2 }
    / requests in / { total = $1 } /Non-2xx/ { bad = $NF }
    END { if (bad != "") { print "events_readers: non-2xx answers: " bad > "/dev/stderr"; exit 1 }
          printf "%.0f %d %.0f %.0f\n", rps, total, p50, p99 }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-6s %7s %10s %8s %8s %10s %8s %10s %8s %14s %13s\n' round readers PATCH/s p50_us p99_us \
  events ev/PATCH dropped cpu_s marginal_us/ev whole_us/ev
declare -A ratios marginals
for round in $(seq "$rounds"); do
  for k in "${reader_counts[@]}"; do
    start_readers "$k"
    cpu_before=$(cpu_seconds)
    read -r rps total p50 p99 < <(measure_patch)
    stop_readers
    cpu=$(awk -v a="$cpu_before" -v b="$(cpu_seconds)" 'BEGIN { printf "%.3f", b - a }')
    if [ "$k" = 0 ]; then
      base_rps=$rps
      base_cpu_per_patch=$(awk -v c="$cpu" -v n="$total" 'BEGIN { print c / n }')
      marginal=- whole=- per_patch=-
    else
      per_patch=$(awk -v e="$events" -v k="$k" -v n="$total" 'BEGIN { printf "%.2f", e / k / n }')
      marginal=$(awk -v c="$cpu" -v n="$total" -v b="$base_cpu_per_patch" -v e="$events" \
        'BEGIN { printf "%.2f", (c - n * b) / e * 1e6 }')
      whole=$(awk -v c="$cpu" -v e="$events" 'BEGIN { printf "%.2f", c / e * 1e6 }')
      ratios[$k]+="$(awk -v r="$rps" -v b="$base_rps" 'BEGIN { print r / b }') "
      marginals[$k]+="$marginal "
    fi
    printf '%-6s %7s %10s %8s %8s %10s %8s %10s %8s %14s %13s\n' "$round" "$k" "$rps" "$p50" \
      "$p99" "$events" "$per_patch" "$dropped" "$cpu" "$marginal" "$whole"
  done
done
for k in "${reader_counts[@]:1}"; do
  # shellcheck disable=SC2086
  echo "median of $rounds rounds, $k readers: PATCH/s ratio to none $(median ${ratios[$k]}) (goal 0.5 at 8)," \
    "CPU per reader per event $(median ${marginals[$k]}) us (goal 5)"
done

# GET /ready sampled every 50 ms for one run of `connections` PATCH connections (none: no load,
# for as long), with the readers of the moment connected; prints "p50 p99 max samples" in ms and
# leaves the wrk figures in $work/load.wrk.
ready_latency() {
  if [ "$1" = 0 ]; then
    sleep "${duration%s}" &
  else
    connections=$1 measure_patch >"$work/load.wrk" &
  fi
  local load_pid=$!
  sleep 0.5
  while kill -0 "$load_pid" 2>/dev/null; do
    curl -s -o /dev/null -w '%{time_total}\n' -H "$auth" "$base/zek-settings/v2/ready"
    sleep 0.05
  done | sort -g | awk '{ v[NR] = $1 * 1000 } END {
    printf "%.1f %.1f %.1f %d\n", v[int((NR + 1) / 2)], v[int(NR * 0.99 + 0.5)], v[NR], NR }'
  wait "$load_pid"
}
printf '\n%-8s %-18s %8s %8s %8s %8s %10s %10s %8s %8s\n' readers "PATCH connections" p50_ms \
  p99_ms max_ms samples PATCH/s events dropped cpu_s
for k in 0 "$crowd"; do
  for load in 0 1 8; do
    start_readers "$k"
    cpu_before=$(cpu_seconds)
    read -r p50 p99 max count < <(ready_latency "$load")
    stop_readers
    cpu=$(awk -v a="$cpu_before" -v b="$(cpu_seconds)" 'BEGIN { printf "%.2f", b - a }')
    rps=-
    [ "$load" = 0 ] || read -r rps _ <"$work/load.wrk"
    printf '%-8s %-18s %8s %8s %8s %8s %10s %10s %8s %8s\n' "$k" "$load" "$p50" "$p99" "$max" \
      "$count" "$rps" "$events" "$dropped" "$cpu"
  done
done
echo "goal: GET /ready beside $crowd readers within 100 ms"
