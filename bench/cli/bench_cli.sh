#!/usr/bin/env bash
# Whole-process figures for srcpick-cli against the usual shell tools:
#   1. fetch of a 100 MB UTF-8 page from nginx on loopback
#      vs  curl -s URL | iconv -f UTF-8 -t GBK > /dev/null
#      (side by side in one hyperfine run), and the peak memory of each;
#   2. extract -B 'id=' -A ';' --count over a 50 MB file
#      vs  grep -oiP 'id=.*?;' FILE | wc -l, and extract --json over it.
# nginx runs with a configuration of its own in a temporary folder and is
# stopped at the end. Needs: nginx-light hyperfine time curl (scripts/setup.sh --bench).
#
# Usage: bench/cli/bench_cli.sh [BUILD_DIR]      (default: build)
#        PAGE_MB=100 FILE_MB=50 RUNS=10 bench/cli/bench_cli.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
page_mb=${PAGE_MB:-100}
file_mb=${FILE_MB:-50}
runs=${RUNS:-10}

for tool in nginx hyperfine curl iconv grep /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_cli: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_cli: build srcpick-cli first ($cli)" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=
cleanup() {
  if [[ -n $nginx_pid ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www" "$work/tmp"

echo "== making a ${page_mb} MB page and a ${file_mb} MB file"
python3 "$root/bench/cli/make_pages.py" "$work/www/page.html" "$page_mb" >/dev/null
python3 "$root/bench/cli/make_pages.py" "$work/file.html" "$file_mb" >/dev/null
chmod 644 "$work/www/page.html"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  types { text/html html; }
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
EOF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
url=http://127.0.0.1:$port/page.html
for _ in $(seq 100); do
  curl -s -o /dev/null "$url" && break
  sleep 0.05
done
curl -s -o /dev/null "$url" || { echo "bench_cli: nginx did not start" >&2; cat "$work/error.log" >&2; exit 1; }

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
