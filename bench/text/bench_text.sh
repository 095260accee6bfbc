#!/usr/bin/env bash
# Figures for the text layer:
#   1. utf8ToGbk on a 50 MB mostly-ASCII HTML page and on 50 MB of Chinese
#      prose against `iconv -f UTF-8 -t GBK` on the same files, side by side
#      in one run: the function in process (Google Benchmark, text_bench) and
#      our utf8_to_gbk command as a whole process (hyperfine, like iconv);
#   2. textToUtf16 / utf16ToText on the same pages (the regex engine's road)
#      and the same conversion straight through ICU, for scale;
#   3. the primitives on 1 MB and 10 MB texts: the 10 MB time should be about
#      ten times the 1 MB time;
#   4. the six searches where the sought text nearly matches everywhere (1 MB
#      of "a", sought 100 KB of "a" then "b"): each under 5 ms.
# The pages are generated here, at run time, and removed afterwards.
# Needs: hyperfine iconv python3 (bash scripts/setup.sh --bench).
#
# Usage: bench/text/bench_text.sh [BUILD_DIR]      (default: build)
#        PAGE_BYTES=50000000 RUNS=10 bench/text/bench_text.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bench/text/text_bench
tool=$build/bench/text/utf8_to_gbk
page_bytes=${PAGE_BYTES:-50000000}
runs=${RUNS:-10}

for t in hyperfine iconv python3 cmp; do
  command -v "$t" >/dev/null || { echo "bench_text: $t is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
for b in "$bench" "$tool"; do
  [[ -x $b ]] || { echo "bench_text: build it first: cmake --build $build --target text_bench utf8_to_gbk" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== making the pages ($page_bytes bytes each)"
for kind in html chinese; do
  "$tool" --generate "$kind" "$page_bytes" >"$work/$kind.txt"
done

echo "== same bytes as iconv?"
for kind in html chinese; do
  iconv -f UTF-8 -t GBK "$work/$kind.txt" >"$work/$kind.iconv"
  "$tool" "$work/$kind.txt" >"$work/$kind.ours"
  if cmp -s "$work/$kind.iconv" "$work/$kind.ours"; then echo "$kind: identical"; else echo "$kind: DIFFERENT"; fi
  rm -f "$work/$kind.iconv" "$work/$kind.ours"
done

echo "== whole processes (hyperfine, $runs runs each)"
for kind in html chinese; do
  hyperfine -N -w 2 -r "$runs" --output=null --export-json "$work/$kind.json" \
    "iconv -f UTF-8 -t GBK $work/$kind.txt" "$tool $work/$kind.txt" | grep -E 'Benchmark|Time'
done

echo "== in process (Google Benchmark)"
"$bench" --html="$work/html.txt" --chinese="$work/chinese.txt" \
  --benchmark_repetitions=3 --benchmark_out="$work/gbench.json" --benchmark_out_format=json \
  | grep -E '_median|^Benchmark|^---' || true

python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
g = json.load(open(os.path.join(work, "gbench.json")))
median = {b["run_name"]: b for b in g["benchmarks"] if b.get("aggregate_name") == "median"}

def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["real_time"] * scale

def page_bytes(kind):
    return os.path.getsize(os.path.join(work, kind + ".txt"))

print("\nutf8ToGbk against iconv -f UTF-8 -t GBK (MB/s = 10^6 bytes of UTF-8 input per second, wall clock, medians)")
print("| page | iconv (process) | utf8ToGbk (in process) | x iconv | utf8_to_gbk (process) | x iconv | plain ICU (in process) |")
print("|---|---:|---:|---:|---:|---:|---:|")
for kind in ("html", "chinese"):
    mb = page_bytes(kind) / 1e6
    h = json.load(open(os.path.join(work, kind + ".json")))["results"]
    iconv, ours_proc = h[0]["median"], h[1]["median"]
    fn = seconds(median["utf8ToGbk/%s/real_time" % kind])
    icu = seconds(median["plainIcu/%s/real_time" % kind])
    print("| %s | %.0f | %.0f | %.1f | %.0f | %.1f | %.0f |" % (
        kind, mb / iconv, mb / fn, iconv / fn, mb / ours_proc, iconv / ours_proc, mb / icu))

print("\nThe same in CPU time (user + system; means for the processes), steadier on a busy machine")
print("| page | iconv (process) | utf8ToGbk (in process) | x iconv | utf8_to_gbk (process) | x iconv |")
print("|---|---:|---:|---:|---:|---:|")
for kind in ("html", "chinese"):
    mb = page_bytes(kind) / 1e6
    h = json.load(open(os.path.join(work, kind + ".json")))["results"]
    cpu = [r["user"] + r["system"] for r in h]  # hyperfine gives their means
    b = median["utf8ToGbk/%s/real_time" % kind]
    fn = b["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    print("| %s | %.0f | %.0f | %.1f | %.0f | %.1f |" % (
        kind, mb / cpu[0], mb / fn, cpu[0] / fn, mb / cpu[1], cpu[0] / cpu[1]))

print("\nThe regex engine's conversions (MB/s of input, medians)")
print("| page | textToUtf16 (936 in) | utf16ToText (UTF-16 in) |")
print("|---|---:|---:|")
for kind in ("html", "chinese"):
    rows = []
    for name in ("textToUtf16", "utf16ToText"):
        b = median["%s/%s/real_time" % (name, kind)]
        rows.append("%.0f" % (b["bytes_per_second"] / 1e6))
    print("| %s | %s |" % (kind, " | ".join(rows)))

print("\nPrimitives on 1 MB and 10 MB of mixed 936 text (wall clock, medians)")
print("| primitive | 1 MB (ms) | 10 MB (ms) | 10 MB / 1 MB |")
print("|---|---:|---:|---:|")
names = sorted({n.rsplit("/", 1)[0] for n in median if n.endswith("/1000000")})
for name in names:
    small, big = median.get(name + "/1000000"), median.get(name + "/10000000")
    if small and big:
        a, b = seconds(small) * 1e3, seconds(big) * 1e3
        print("| %s | %.2f | %.1f | %.1f |" % (name, a, b, b / a))

print("\nSearches that nearly match everywhere: 1 MB of 'a', sought 100 KB of 'a' then 'b' (medians; goal: under 5 ms)")
print("| search | wall (ms) | CPU (ms) |")
print("|---|---:|---:|")
for name in sorted(n for n in median if n.startswith("nearMatch/")):
    b = median[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    print("| %s | %.2f | %.2f |" % (name[len("nearMatch/"):], b["real_time"] * scale, b["cpu_time"] * scale))
EOF
