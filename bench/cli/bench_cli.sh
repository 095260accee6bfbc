#!/usr/bin/env bash
# Whole-process figures for srcpick-cli against the usual shell tools:
#   1. fetch of a 100 MB UTF-8 page from nginx on loopback
#      vs  curl -s URL | iconv -f UTF-8 -t GBK > /dev/null
#      (side by side in one hyperfine run), and the peak memory of each;
#   2. fetch of a 50 MB GBK page (declared by <meta>) from nginx
#      vs  curl -s URL | iconv -f GBK -t UTF-8 > /dev/null, and whether both
#      print the same;
#   3. extract -B 'id=' -A ';' --count over a 50 MB file
#      vs  grep -oiP 'id=.*?;' FILE | wc -l, and extract --json over it.
# nginx runs with a configuration of its own in a temporary folder and is
# stopped at the end. Needs: nginx-light hyperfine time curl (scripts/setup.sh --bench).
#
# Usage: bench/cli/bench_cli.sh [BUILD_DIR]      (default: build)
#        PAGE_MB=100 GBK_MB=50 FILE_MB=50 RUNS=10 bench/cli/bench_cli.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
page_mb=${PAGE_MB:-100}
file_mb=${FILE_MB:-50}
gbk_mb=${GBK_MB:-50}
runs=${RUNS:-10}

for tool in nginx hyperfine curl iconv grep /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_cli: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_cli: build srcpick-cli first ($cli)" >&2; exit 1; }

source "$root/bench/nginx.sh"
work=$(mktemp -d)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www"

echo "== making a ${page_mb} MB page and a ${file_mb} MB file"
python3 "$root/bench/cli/make_pages.py" "$work/www/page.html" "$page_mb" >/dev/null
python3 "$root/bench/cli/make_pages.py" "$work/file.html" "$file_mb" >/dev/null
python3 "$root/bench/cli/make_pages.py" "$work/gbk.utf8" "$gbk_mb" >/dev/null
{ printf '<meta charset="gbk">\r\n'; iconv -f UTF-8 -t GBK "$work/gbk.utf8"; } >"$work/www/gbk.html"
rm "$work/gbk.utf8"
chmod 644 "$work/www/page.html" "$work/www/gbk.html"

nginx_start "$work" 'types { text/html html; }'
url=$nginx_base/page.html

echo
echo "== fetch: ${page_mb} MB UTF-8 page from nginx on loopback"
hyperfine --warmup 2 --runs "$runs" \
  -n "srcpick-cli fetch" "$cli fetch $url > /dev/null" \
  -n "curl | iconv" "curl -s $url | iconv -f UTF-8 -t GBK > /dev/null"

peak() {  # peak resident memory in MB of a shell command
  /usr/bin/time -f '%M' -o "$work/rss" bash -c "$1" >/dev/null
  awk '{ printf "%.1f MB\n", $1 / 1024 }' "$work/rss"
}
echo "peak memory, srcpick-cli fetch:   $(peak "$cli fetch $url > /dev/null")"
echo "peak memory, curl:                $(peak "curl -s -o /dev/null $url")"
echo "peak memory, iconv (of a pipe):   $(peak "cat $work/www/page.html | iconv -f UTF-8 -t GBK > /dev/null")"

echo
echo "== fetch: ${gbk_mb} MB GBK page from nginx on loopback"
gbk_url=$nginx_base/gbk.html
if cmp -s <("$cli" fetch "$gbk_url") <(curl -s "$gbk_url" | iconv -f GBK -t UTF-8); then
  echo "output: the same as curl | iconv"
else
  echo "output: DIFFERS from curl | iconv"
fi
hyperfine --warmup 2 --runs "$runs" \
  -n "srcpick-cli fetch (GBK)" "$cli fetch $gbk_url > /dev/null" \
  -n "curl | iconv -f GBK" "curl -s $gbk_url | iconv -f GBK -t UTF-8 > /dev/null"
echo "peak memory, srcpick-cli fetch:   $(peak "$cli fetch $gbk_url > /dev/null")"

echo
echo "== extract --count: ${file_mb} MB file"
echo "matches: srcpick-cli $("$cli" extract -B 'id=' -A ';' --count "$work/file.html"), grep $(grep -oiP 'id=.*?;' "$work/file.html" | wc -l)"
hyperfine --warmup 2 --runs "$runs" \
  -n "srcpick-cli extract --count" "$cli extract -B 'id=' -A ';' --count $work/file.html > /dev/null" \
  -n "grep -oiP | wc -l" "grep -oiP 'id=.*?;' $work/file.html | wc -l > /dev/null"
echo "peak memory, srcpick-cli extract: $(peak "$cli extract -B 'id=' -A ';' --count $work/file.html")"

echo
echo "== extract --json: every match with its byte offset, ${file_mb} MB file (linear in matches)"
hyperfine --warmup 1 --runs 3 \
  -n "srcpick-cli extract --json" "$cli extract -B 'id=' -A ';' --json $work/file.html > /dev/null"
