#!/usr/bin/env bash
# Whole-process figures for fetchPage against curl, on one static file from
# nginx on loopback:
#   1. time to fetch 20 MB and 200 MB into memory (http_fetch_file) beside
#      curl -s -o /dev/null on the same file, side by side in one hyperfine run;
#   2. peak resident memory of each for the large file, and its ratio to the body;
#   3. the ratio of the large to the small time (linear reading gives about 10);
#   4. for reference, the time to fill a buffer of the large size in memory,
#      which fetchPage pays and curl -o /dev/null does not.
# nginx runs with a configuration of its own in a temporary folder and is
# stopped at the end. Needs: nginx-light hyperfine time curl (scripts/setup.sh --bench).
#
# Usage: bench/http/fetch_bench.sh [BUILD_DIR]      (default: build)
#        SMALL_MB=20 LARGE_MB=200 RUNS=10 bench/http/fetch_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
fetch=$build/bench/http/http_fetch_file
small_mb=${SMALL_MB:-20}
large_mb=${LARGE_MB:-200}
runs=${RUNS:-10}

for tool in nginx hyperfine curl /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "fetch_bench: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $fetch ]] || { echo "fetch_bench: build http_fetch_file first ($fetch)" >&2; exit 1; }

source "$root/bench/nginx.sh"
work=$(mktemp -d)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www"

echo "== making ${small_mb} MB and ${large_mb} MB files"
head -c "$((small_mb << 20))" /dev/urandom >"$work/www/small.bin"
head -c "$((large_mb << 20))" /dev/urandom >"$work/www/large.bin"
chmod 644 "$work/www/"*.bin

nginx_start "$work" 'types { application/octet-stream bin; }'
base=$nginx_base

small_bytes=$((small_mb << 20))
large_bytes=$((large_mb << 20))
"$fetch" "$base/small.bin" "$small_bytes" 2>/dev/null || { echo "fetch_bench: http_fetch_file got a wrong body" >&2; exit 1; }
"$fetch" "$base/large.bin" "$large_bytes" 2>/dev/null || { echo "fetch_bench: http_fetch_file got a wrong body" >&2; exit 1; }

echo
echo "== fetch from nginx on loopback: ${small_mb} MB and ${large_mb} MB"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n "fetchPage ${small_mb} MB" "$fetch $base/small.bin" \
  -n "curl ${small_mb} MB" "curl -s -o /dev/null $base/small.bin" \
  -n "fetchPage ${large_mb} MB" "$fetch $base/large.bin" \
  -n "curl ${large_mb} MB" "curl -s -o /dev/null $base/large.bin" \
  -n "fill ${large_mb} MB in memory" "$fetch --fill $large_bytes"

peak_kb() {  # peak resident memory in KiB of a command
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
  cat "$work/rss"
}
fetch_kb=$(peak_kb "$fetch" "$base/large.bin")
curl_kb=$(peak_kb curl -s -o /dev/null "$base/large.bin")

echo
python3 - "$work/times.json" "$fetch_kb" "$curl_kb" "$large_bytes" "$small_mb" "$large_mb" <<'EOF'
import json, sys
times = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
fetch_kb, curl_kb, body = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
small, large = sys.argv[5], sys.argv[6]
f_small, f_large = times["fetchPage %s MB" % small], times["fetchPage %s MB" % large]
c_large = times["curl %s MB" % large]
fill = times["fill %s MB in memory" % large]
print("== figures")
print("time, %s MB: fetchPage %.3f s, curl %.3f s: %.2fx curl" % (large, f_large, c_large, f_large / c_large))
print("time, %s MB: filling that much fresh memory alone, no network: %.3f s (%.2fx curl)" % (
      large, fill, fill / c_large))
print("time, %s MB vs %s MB: fetchPage %.1fx, curl %.1fx" % (large, small, f_large / f_small,
      c_large / times["curl %s MB" % small]))
print("peak memory, %s MB body: fetchPage %.1f MB (%.2fx the body), curl %.1f MB" % (
      large, fetch_kb / 1024, fetch_kb * 1024 / body, curl_kb / 1024))
EOF
