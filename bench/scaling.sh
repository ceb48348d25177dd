#!/usr/bin/env bash
# The scaling series: how the settings service's cost grows with the work, each point a ratio
# against its peer measured in the same run (medians of REPETITIONS), drawn as ratio against size
# on a log scale into bench/scaling.svg (gnuplot, Debian package gnuplot-nox):
#   PATCH of one small category (settings_bench BM_PatchSeries)  vs  the bare atomic save of the
#     same bytes (BM_BareSaveSeries), files of 10 to 10,000 categories and 10 MB, on disk and tmpfs
#   one event to L listeners (events_bench BM_PublishToListeners)  vs  a bare loop of L callbacks
#   GET of one category of 100 KB to 10 MB (settings_bench BM_GetSeries)  vs  ToBoundary of the
#     same record (BM_ToBoundarySeries)
#   start-up on a local file of 10 KB to 32 MB (settings_bench BM_StartSeries)  vs  the bare
#     libyaml event loop over the same text (BM_LibyamlEventLoopSeries), CPU time against CPU
#     time (the wall-clock ratio beside it); and the growth of the resident size during that
#     start-up (at its peak and after it) per byte of the file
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
def series(product, peer, pattern):
    """(size, product's median, peer's median) at each size both were measured at, by size."""
    def by_size(name):
        return {int(m.group(1)): b for k, b in save.items() if (m := re.match(name + pattern, k))}
    products, peers = by_size(product), by_size(peer)
    return [(size, products[size], peers[size]) for size in sorted(products) if size in peers]
with open(f"{work}/get.dat", "w") as f:
    for size, get, boundary in series("BM_GetSeries", "BM_ToBoundarySeries", r"/bytes:(\d+)$"):
        ratio = get["cpu_time"] / boundary["cpu_time"]
        f.write(f"{size} {ratio:.3f}\n")
        print(f"GET/ToBoundary {size:>10} bytes: {ratio:.2f}")
with open(f"{work}/start.dat", "w") as f, open(f"{work}/memory.dat", "w") as g:
    for size, start, loop in series("BM_StartSeries", "BM_LibyamlEventLoopSeries",
                                    r"/bytes:(\d+)/(?:manual|real)_time$"):
        # CPU time against CPU time: on a shared machine the wall clock of two benchmarks run
        # minutes apart follows the scheduler's share as much as the work.
        ratio = start["cpu_ms_per_start"] / loop["cpu_time"]
        wall = start["real_time"] / loop["real_time"]
        f.write(f'{start["file_bytes"]:.0f} {ratio:.3f} {wall:.3f}\n')
        line = (f"start/libyaml loop {start['file_bytes']:>10.0f} bytes: CPU time {ratio:.2f},"
                f" wall clock {wall:.2f}")
        if "peak_bytes_per_file_byte" in start:
            g.write(f'{start["file_bytes"]:.0f} {start["peak_bytes_per_file_byte"]:.3f} '
                    f'{start["resident_bytes_per_file_byte"]:.3f}\n')
            line += (f"; resident growth per file byte: peak {start['peak_bytes_per_file_byte']:.2f},"
                     f" after {start['resident_bytes_per_file_byte']:.2f}, library heap's peak"
                     f" {start['heap_peak_bytes_per_file_byte']:.3f}")
        print(line)
PY

gnuplot <<GP
set terminal svg size 1350,840 dynamic font "sans,11"
set output "$out"
set multiplot layout 2,3
set logscale x
set autoscale xfix
set grid
set key top left
set yrange [0:*]
set format x "%.0s%cB"
set title "PATCH of one category / bare atomic save"
set xlabel "file size (bytes)"
set ylabel "ratio (same run)"
plot "$work/patch_disk.dat" using 1:2 with linespoints title "on disk (fsync)", \
     "$work/patch_tmpfs.dat" using 1:2 with linespoints title "on tmpfs", \
     2 with lines dashtype 2 title "tmpfs goal", 1.15 with lines dashtype 3 title "disk goal"
set title "one event to L listeners / bare loop of L calls"
set xlabel "listeners"
set format x "%g"
plot "$work/events.dat" using 1:2 with linespoints title "EventBus::Publish", \
     3 with lines dashtype 2 title "goal"
set title "GET of one category / ToBoundary of its record"
set format x "%.0s%cB"
set xlabel "category size (bytes of YAML)"
plot "$work/get.dat" using 1:2 with linespoints title "GET", \
     1.3 with lines dashtype 2 title "goal"
set title "start-up / bare libyaml event loop over the file"
set xlabel "local file size (bytes)"
plot "$work/start.dat" using 1:2 with linespoints title "start callback, CPU time", \
     "$work/start.dat" using 1:3 with linespoints dashtype 3 title "wall clock"
set title "resident growth during start-up per byte of the file"
set xlabel "local file size (bytes)"
set ylabel "bytes per file byte"
# The smallest file's figure is mostly the start's fixed pages; a log scale keeps the rest legible.
set logscale y
set yrange [1:*]
plot "$work/memory.dat" using 1:2 with linespoints title "at the peak", \
     "$work/memory.dat" using 1:3 with linespoints title "after the start", \
     2.5 with lines dashtype 2 title "peak goal"
unset multiplot
GP
echo "scaling: wrote $out" >&2
