#!/usr/bin/env bash
# Start-up of srcpick-cli against grep, for scripts that run it over
# thousands of small pages:
#   1. extract -B 'id=' -A ';' --count of a 10-byte file  vs  grep -oiP 'id=.*?;'
#   2. --version alone (no HTTP layer, no code page tables to load).
# Both programs run without a shell in between (hyperfine -N), many times.
# The goal for 1 is at most twice grep's time. On a busy machine the CPU
# times (user + system) are the steadier figure and are printed as well.
# Needs: hyperfine grep python3 (bash scripts/setup.sh --bench).
#
# Usage: bench/cli/bench_startup.sh [BUILD_DIR]      (default: build)
#        RUNS=500 bench/cli/bench_startup.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
runs=${RUNS:-300}

for tool in hyperfine grep python3; do
  command -v "$tool" >/dev/null || { echo "bench_startup: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_startup: build srcpick-cli first ($cli)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'id=1;id=2;' >"$work/small.html"

echo "matches: srcpick-cli $("$cli" extract -B 'id=' -A ';' --count "$work/small.html")," \
  "grep $(grep -oiP 'id=.*?;' "$work/small.html" | wc -l)"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/startup.json" \
  -n "grep -oiP" "grep -oiP id=.*?; $work/small.html" \
  -n "srcpick-cli extract --count" "$cli extract -B id= -A ; --count $work/small.html" \
  -n "srcpick-cli --version" "$cli --version" | grep -E 'Benchmark|Time'

python3 - "$work/startup.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
grep = results[0]
print("\n| command | wall mean (ms) | wall median (ms) | CPU user+sys (ms) | x grep (median) | x grep (CPU) |")
print("|---|---:|---:|---:|---:|---:|")
for r in results:
    cpu = r["user"] + r["system"]
    gcpu = grep["user"] + grep["system"]
    print("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
        r["command"], r["mean"] * 1e3, r["median"] * 1e3, cpu * 1e3, r["median"] / grep["median"], cpu / gcpu))
PY
