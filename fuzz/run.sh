#!/usr/bin/env bash
# Runs every fuzz target: first over its seed corpus (every file there is a
# test case, crashes found earlier included), then SECONDS of fresh fuzzing.
# Usage: fuzz/run.sh [BUILD_DIR=build-fuzz] [SECONDS=30]
# New inputs go to a scratch copy, never into the repository's corpus. A crash
# stops the run; its input is left in BUILD_DIR/fuzz/artifacts/. Once fixed,
# copy it into fuzz/corpus/<target>/ so it is replayed on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}
list="$build/fuzz/targets.txt"
[[ -f $list ]] || { echo "no fuzz targets in $build (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 1; }

artifacts="$build/fuzz/artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

summary=()
while read -r target; do
  [[ -n $target ]] || continue
  exe="$build/fuzz/$target"
  seeds="fuzz/corpus/$target"
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  # Per-target options (time-outs, dictionaries) in fuzz/<target>.options; they
  # come after the defaults, so they win.
  opts=()
  [[ -f fuzz/$target.options ]] && read -r -a opts < "fuzz/$target.options"

  echo "== $target: replaying $(find "$seeds" -type f | wc -l) corpus files"
  if ! "$exe" -timeout=25 "${opts[@]}" -runs=0 "$seeds" >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAILED: $target on its own corpus" >&2
    exit 1
  fi

  echo "== $target: fuzzing for ${seconds}s"
  if ! "$exe" -timeout=25 -rss_limit_mb=2048 "${opts[@]}" -max_total_time="$seconds" \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      "$scratch/$target" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "FAILED: $target found a crash; input saved in $artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  summary+=("$(printf '%-18s %4ss %12s runs %9s/s  coverage %s' "$target" "$seconds" "$runs" "$rate" "${cov:-?}")")
done < "$list"

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
