#!/usr/bin/env bash
# srcpick-cli fetch writing a big body as it arrives, against curl, with
# nginx on loopback serving the files:
#   1. fetch --raw of a 270 MB file  vs  curl -s -o /dev/null;
#   2. fetch of a 270 MB GBK page (declared by <meta>), converted to UTF-8,
#      vs  curl -s | iconv -f gbk -t utf-8, and whether both print the same.
# Each pair runs side by side in one hyperfine run; peak memory comes from
# /usr/bin/time -v (the largest process of a pipeline is what counts).
# Needs: nginx-light hyperfine time curl (scripts/setup.sh --bench).
#
# Usage: bench/cli/bench_fetch_stream.sh [BUILD_DIR]      (default: build)
#        SIZE_MB=270 RUNS=10 bench/cli/bench_fetch_stream.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
size_mb=${SIZE_MB:-270}
runs=${RUNS:-10}

for tool in nginx hyperfine curl iconv /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_fetch_stream: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_fetch_stream: build srcpick-cli first ($cli)" >&2; exit 1; }

source "$root/bench/nginx.sh"
work=$(mktemp -d)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www"

echo "== making a ${size_mb} MB file and a ${size_mb} MB GBK page"
head -c "$((size_mb << 20))" /dev/urandom >"$work/www/large.bin"
# A 10 MB UTF-8 page in GBK (-c: the cut last character is left out),
# repeated until the size is reached; every copy ends on a whole character.
python3 "$root/bench/cli/make_pages.py" "$work/part.utf8" 10 >/dev/null
iconv -c -f UTF-8 -t GBK "$work/part.utf8" >"$work/part.gbk"
part_bytes=$(stat -c %s "$work/part.gbk")
{
  printf '<meta charset="gbk">\r\n'
  for _ in $(seq $((((size_mb << 20) + part_bytes - 1) / part_bytes))); do cat "$work/part.gbk"; done
} >"$work/www/gbk.html"
rm "$work/part.utf8" "$work/part.gbk"
chmod 644 "$work/www/large.bin" "$work/www/gbk.html"

nginx_start "$work" 'types { application/octet-stream bin; text/html html; }'
raw_url=$nginx_base/large.bin
gbk_url=$nginx_base/gbk.html

cmp -s <("$cli" fetch --raw "$raw_url") "$work/www/large.bin" ||
  { echo "bench_fetch_stream: fetch --raw did not give the file" >&2; exit 1; }
if cmp -s <("$cli" fetch "$gbk_url") <(curl -s "$gbk_url" | iconv -f gbk -t utf-8); then
  gbk_same="the same as curl | iconv"
else
  gbk_same="DIFFERS from curl | iconv"
fi

echo
echo "== ${size_mb} MB from nginx on loopback"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n "fetch --raw" "$cli fetch --raw $raw_url > /dev/null" \
  -n "curl -o /dev/null" "curl -s -o /dev/null $raw_url" \
  -n "fetch (gbk)" "$cli fetch $gbk_url > /dev/null" \
  -n "curl | iconv" "curl -s $gbk_url | iconv -f gbk -t utf-8 > /dev/null"

peak_kb() {  # the peak resident memory in KiB of a command, from /usr/bin/time -v
  /usr/bin/time -v -o "$work/rss" "$@" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/rss"
}
raw_kb=$(peak_kb "$cli" fetch --raw "$raw_url")
curl_kb=$(peak_kb curl -s -o /dev/null "$raw_url")
gbk_kb=$(peak_kb "$cli" fetch "$gbk_url")
curl_pipe_kb=$(peak_kb curl -s -o /dev/stdout "$gbk_url")
iconv_kb=$(peak_kb bash -c "curl -s $gbk_url | iconv -f gbk -t utf-8")

echo
python3 - "$work/times.json" "$raw_kb" "$curl_kb" "$gbk_kb" "$curl_pipe_kb" "$iconv_kb" "$gbk_same" <<'EOF'
import json, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
raw_kb, curl_kb, gbk_kb, curl_pipe_kb, iconv_kb = (int(x) for x in sys.argv[2:7])
def t(name):
    return times[name]["median"]
def cpu(name):  # user + system, mean of the runs
    return times[name]["user"] + times[name]["system"]
def mb(kb):
    return "%.1f MB" % (kb / 1024)
print("== figures (wall: medians; the machine's load moves them, cpu less so)")
print("fetch --raw:  %.3f s, curl -o /dev/null %.3f s: %.2fx curl (goal <= 1.1x)" % (
      t("fetch --raw"), t("curl -o /dev/null"), t("fetch --raw") / t("curl -o /dev/null")))
print("              cpu %.3f s, curl %.3f s: %.2fx" % (
      cpu("fetch --raw"), cpu("curl -o /dev/null"), cpu("fetch --raw") / cpu("curl -o /dev/null")))
print("              peak %s, curl %s (goal <= 32 MB)" % (mb(raw_kb), mb(curl_kb)))
print("fetch (gbk):  %.3f s, curl | iconv %.3f s: %.2fx (goal <= 0.5x)" % (
      t("fetch (gbk)"), t("curl | iconv"), t("fetch (gbk)") / t("curl | iconv")))
print("              cpu %.3f s, curl | iconv %.3f s: %.2fx" % (
      cpu("fetch (gbk)"), cpu("curl | iconv"), cpu("fetch (gbk)") / cpu("curl | iconv")))
print("              peak %s, curl %s, iconv's pipeline %s (goal <= 32 MB)" % (
      mb(gbk_kb), mb(curl_pipe_kb), mb(iconv_kb)))
print("              output: %s" % sys.argv[7])
EOF
