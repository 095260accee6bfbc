#!/usr/bin/env bash
# Whole-process figures for srcpick-cli batch, with its peers in the same run:
#   1. PAGES pages of ~20 KB (half GBK) from nginx on loopback:
#      batch --value -j 16 --per-host 16   vs  curl -s -Z --parallel-max 16
#      (fetch only, nothing extracted), and whether every value is right;
#   2. the same list through  xargs -P16 -n1 srcpick-cli extract --value --url;
#   3. LINES addresses (the first 100 pages, each many times) with
#      --format csv: the peak memory (/usr/bin/time -v);
#   4. SIGKILL at three moments, then --resume: every index once, values right.
# Needs: nginx-light hyperfine time curl (scripts/setup.sh --bench).
#
# Usage: bench/batch/bench_batch.sh [BUILD_DIR]      (default: build)
#        PAGES=5000 LINES=100000 RUNS=5 bench/batch/bench_batch.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
pages=${PAGES:-5000}
lines=${LINES:-100000}
runs=${RUNS:-5}

for tool in nginx hyperfine curl xargs /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_batch: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_batch: build srcpick-cli first ($cli)" >&2; exit 1; }

source "$root/bench/nginx.sh"
work=$(mktemp -d)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www"
nginx_start "$work" 'types { text/html html; }'

echo "== making $pages pages of ~20 KB (half GBK)"
python3 "$root/bench/batch/make_site.py" "$work/www" "$nginx_base" "$pages" "$work/urls.txt"
chmod -R a+rX "$work/www"
sed 's/.*/url = "&"\noutput = "\/dev\/null"/' "$work/urls.txt" >"$work/urls.curl"
markers=(-B '价格：' -A '元' --value)

# Every record in order with its own value: index i holds "i".
check() {
  python3 - "$1" "$2" <<'PY'
import json, sys
records = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
n = int(sys.argv[2])
right = sum(1 for k, r in enumerate(records, 1) if r["index"] == k and r["value"] == str(k) and r["error"] is None)
print("records: %d of %d, right values in order: %d" % (len(records), n, right))
PY
}

echo
echo "== $pages pages: batch vs curl -Z (fetch only)"
"$cli" batch "${markers[@]}" -j 16 --per-host 16 "$work/urls.txt" >"$work/out.jsonl"
check "$work/out.jsonl" "$pages"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/h1.json" \
  -n "srcpick-cli batch" "$cli batch -B '价格：' -A '元' --value -j 16 --per-host 16 $work/urls.txt > /dev/null" \
  -n "curl -Z" "curl -s -Z --parallel-max 16 -K $work/urls.curl"
python3 - "$work/h1.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("batch / curl -Z (medians): %.2fx" % (r["srcpick-cli batch"] / r["curl -Z"]))
PY

echo
echo "== $pages pages: batch vs xargs -P16 srcpick-cli extract --url (one run each)"
hyperfine --runs 1 --export-json "$work/h2.json" \
  -n "srcpick-cli batch" "$cli batch -B '价格：' -A '元' --value -j 16 --per-host 16 $work/urls.txt > /dev/null" \
  -n "xargs extract" "xargs -P16 -n1 $cli extract -B '价格：' -A '元' --value --url < $work/urls.txt > /dev/null"
python3 - "$work/h2.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("xargs extract / batch: %.1fx" % (r["xargs extract"] / r["srcpick-cli batch"]))
PY

echo
echo "== $lines addresses (100 pages, each many times), --format csv: peak memory"
head -n 100 "$work/urls.txt" >"$work/hundred.txt"
python3 -c "
import sys
urls = open('$work/hundred.txt').read().split()
with open('$work/many.txt', 'w') as out:
    for i in range($lines):
        out.write(urls[i % len(urls)] + '\n')
"
/usr/bin/time -v "$cli" batch "${markers[@]}" -j 16 --per-host 16 --format csv "$work/many.txt" \
  2>"$work/time.txt" | tail -n +2 | wc -l | sed 's/^/csv rows: /'
grep -E 'Maximum resident|Elapsed' "$work/time.txt"

echo
echo "== SIGKILL at three moments, then --resume"
rm -f "$work/journal.jsonl"
for t in 0.3 0.6 0.9; do
  timeout -s KILL "$t" "$cli" batch "${markers[@]}" -j 16 --per-host 16 --journal "$work/journal.jsonl" \
    --resume "$work/urls.txt" >/dev/null 2>&1 || true
  echo "after a kill at ${t}s: $(wc -l <"$work/journal.jsonl") records in the journal"
done
"$cli" batch "${markers[@]}" -j 16 --per-host 16 --journal "$work/journal.jsonl" --resume "$work/urls.txt" >/dev/null
sort -n -t: -k2 "$work/journal.jsonl" >"$work/merged.jsonl"
check "$work/merged.jsonl" "$pages"
python3 - "$work/journal.jsonl" <<'PY'
import collections, json, sys
seen = collections.Counter(json.loads(l)["index"] for l in open(sys.argv[1], encoding="utf-8"))
print("indexes: %d, more than once: %d" % (len(seen), sum(1 for c in seen.values() if c > 1)))
PY
