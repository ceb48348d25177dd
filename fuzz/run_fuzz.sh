#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for SECONDS, starting from the committed regression
# corpus and the made seeds, and prints the executions of each. Exits non-zero at the first
# target that finds a crash, a leak or a sanitizer report; its input is left in WORK_DIR.
#   fuzz/run_fuzz.sh BUILD_DIR SECONDS [TARGET...]
# New inputs that widen coverage stay in WORK_DIR/<target>/corpus (default BUILD_DIR/fuzz-work);
# to keep some as regression inputs, merge them into fuzz/corpus/<target>:
#   BUILD_DIR/fuzz/<target> -merge=1 fuzz/corpus/<target> WORK_DIR/<target>/corpus
set -euo pipefail
build=${1:?usage: run_fuzz.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: run_fuzz.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
work=${WORK_DIR:-$build/fuzz-work}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(json_fuzz msgpack_fuzz yaml_fuzz round_trip_fuzz boundary_fuzz settings_types_fuzz
           request_fuzz)
fi
if [ ! -d "$build/seeds" ]; then
  "$root/fuzz/make_seeds.sh" "$build/seeds"
fi
for target in "${targets[@]}"; do
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts"
  log=$dir/log.txt
  corpora=("$dir/corpus")
  for extra in "$root/fuzz/corpus/$target" "$build/seeds/$target"; do
    if [ -d "$extra" ]; then corpora+=("$extra"); fi
  done
  # -rss_limit_mb: a reader that keeps more than this for one input is a finding too.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" "${corpora[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target found a fault; the input is in $dir/artifacts" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target ran $runs inputs in $seconds s, no finding"
done
