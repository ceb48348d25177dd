#!/usr/bin/env bash
# The scaling series: how the settings service's cost grows with the work, each point a ratio
# against its peer measured in the same run (medians of REPETITIONS), drawn as ratio against size
# on a log scale into bench/scaling.svg (gnuplot, Debian package gnuplot-nox):
#   PATCH of one small category (settings_bench BM_PatchSeries)  vs  the bare atomic save of the
#     same bytes (BM_BareSaveSeries), files of 10 to 10,000 categories and 10 MB, on disk and tmpfs
#   one event to L listeners (events_bench BM_PublishToListeners)  vs  a bare loop of L callbacks
# Environment: BUILD (default build), REPETITIONS (5), OUT (bench/scaling.svg).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
repetitions=${REPETITIONS:-5}
[ "$repetitions" -ge 2 ] || { echo "scaling: REPETITIONS must be 2 or more (medians)" >&2; exit 1; }
out=${OUT:-bench/scaling.svg}
command -v gnuplot >/dev/null || { echo "scaling: gnuplot is missing (apt-get install gnuplot-nox)" >&2; exit 1; }
for binary in bench/settings_bench bench/events_bench; do
  [ -x "$build/$binary" ] || { echo "scaling: build $build/$binary first (Release)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # binary filter json
  "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_format=console \
    --benchmark_out_format=json --benchmark_out="$3" >&2
}
run settings_bench 'Series' "$work/save.json"
run events_bench 'Listener' "$work/events.json"

# One data file per series: size, ratio (the product's median over its peer's).
python3 - "$work" <<'PY'
import json, re, sys
work = sys.argv[1]
def medians(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b
    return out
save = medians(f"{work}/save.json")
events = medians(f"{work}/events.json")
for tmpfs, name in ((0, "disk"), (1, "tmpfs")):
    with open(f"{work}/patch_{name}.dat", "w") as f:
        for key, patch in sorted(save.items(), key=lambda kv: kv[1].get("file_bytes", 0)):
            m = re.match(r"BM_PatchSeries/categories:(\d+)/tmpfs:(\d)/real_time", key)
            if not m or int(m.group(2)) != tmpfs: continue
            bare = save.get(key.replace("BM_PatchSeries", "BM_BareSaveSeries"))
            if not bare: continue
            ratio = patch["real_time"] / bare["real_time"]
            f.write(f'{patch["file_bytes"]:.0f} {ratio:.3f}\n')
            print(f"PATCH/bare save {name:5} {patch['file_bytes']:>10.0f} bytes: {ratio:.2f}")
with open(f"{work}/events.dat", "w") as f:
    def listeners(item):
        m = re.match(r"BM_PublishToListeners/(\d+)", item[0])
        return int(m.group(1)) if m else 0
    for key, bus in sorted(events.items(), key=listeners):
        m = re.match(r"BM_PublishToListeners/(\d+)", key)
        if not m: continue
        bare = events.get(key.replace("BM_PublishToListeners", "BM_PeerBareListenerLoop"))
        if not bare: continue
        ratio = bus["cpu_time"] / bare["cpu_time"]
        f.write(f"{m.group(1)} {ratio:.3f}\n")
        print(f"publish/bare loop {int(m.group(1)):>5} listeners: {ratio:.2f}")
PY

gnuplot <<GP
set terminal svg size 900,420 dynamic font "sans,11"
set output "$out"
set multiplot layout 1,2
set logscale x
set grid
set key top left
set yrange [0:*]
set title "PATCH of one category / bare atomic save"
set xlabel "file size (bytes)"
set ylabel "ratio (same run)"
plot "$work/patch_disk.dat" using 1:2 with linespoints title "on disk (fsync)", \
     "$work/patch_tmpfs.dat" using 1:2 with linespoints title "on tmpfs", \
     2 with lines dashtype 2 title "tmpfs goal", 1.15 with lines dashtype 3 title "disk goal"
set title "one event to L listeners / bare loop of L calls"
set xlabel "listeners"
plot "$work/events.dat" using 1:2 with linespoints title "EventBus::Publish", \
     3 with lines dashtype 2 title "goal"
unset multiplot
GP
echo "scaling: wrote $out" >&2
