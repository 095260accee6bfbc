#!/usr/bin/env bash
# srcpick-cli extract --all against ripgrep and grep on the markers people
# type, each beside its peers in the same run, every match printed (| wc -l):
#   1. 价格：…元 over a 50 MB GBK page    vs rg -E gbk -o
#   2. 价格：…元 over a 50 MB UTF-8 page  vs rg -o
#   3. id=[0-9]…; and href="/p/\d+…" over a 50 MB page vs grep -oiP and rg -oi
#   4. id=…; over the same page           vs grep -oiP
# Wall time and CPU time (user + system) as hyperfine reports them, the ratio
# to the faster peer, and srcpick-cli's peak memory (GNU time). On a busy
# machine the CPU times are the steadier figure.
# Needs: hyperfine, rg, grep, GNU time, python3 (scripts/setup.sh --bench).
#
# Usage: bench/cli/bench_markers.sh [BUILD_DIR]      (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
runs=${RUNS:-10}

for tool in hyperfine rg grep /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_markers: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_markers: build srcpick-cli first ($cli)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/cli/make_price_page.py" "$work/gbk.html" 50 gbk >/dev/null
python3 "$root/bench/cli/make_price_page.py" "$work/utf8.html" 50 utf-8 >/dev/null
python3 "$root/bench/cli/make_pages.py" "$work/ascii.html" 50 >/dev/null

# Mean wall and CPU milliseconds of one shell command.
measure() {  # COMMAND -> "wall cpu"
  hyperfine -i --warmup 1 --runs "$runs" --export-json "$work/h.json" "$1" >/dev/null 2>&1
  python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.1f %.1f" % (r["mean"] * 1000, (r["user"] + r["system"]) * 1000))
PY
}

# NAME OURS PEER... : the figures of each, then ours over the fastest peer's.
compare() {
  local name=$1 ours=$2
  shift 2
  echo
  echo "== $name"
  read -r ow oc < <(measure "$ours")
  printf '  %-44s wall %7.1f ms  cpu %7.1f ms\n' "srcpick-cli" "$ow" "$oc"
  local bw=0 bc=0
  for peer in "$@"; do
    read -r pw pc < <(measure "$peer")
    local label=${peer//$work\//}
    printf '  %-44s wall %7.1f ms  cpu %7.1f ms\n' "${label% | wc -l}" "$pw" "$pc"
    if [[ $bc == 0 ]] || awk -v a="$pc" -v b="$bc" 'BEGIN { exit !(a < b) }'; then bw=$pw; bc=$pc; fi
  done
  awk -v ow="$ow" -v oc="$oc" -v bw="$bw" -v bc="$bc" \
    'BEGIN { printf "  ratio to the fastest peer: wall %.2fx, cpu %.2fx\n", ow / bw, oc / bc }'
}

peak() {  # ARGS... : srcpick-cli's peak memory
  /usr/bin/time -f '%M' -o "$work/rss" "$cli" "$@" >/dev/null
  awk '{ printf "  srcpick-cli peak memory: %.1f MB\n", $1 / 1024 }' "$work/rss"
}

echo "== answers (match lines: srcpick-cli without its count sentence, then the peer)"
echo "价格 GBK:   $(( $("$cli" extract -B '价格：' -A '元' --all "$work/gbk.html" | wc -l) - 1 )), rg $(rg -E gbk -o '价格：.*?元' "$work/gbk.html" | wc -l)"
echo "价格 UTF-8: $(( $("$cli" extract -B '价格：' -A '元' --all "$work/utf8.html" | wc -l) - 1 )), rg $(rg -o '价格：.*?元' "$work/utf8.html" | wc -l)"
echo "id=[0-9]:   $(( $("$cli" extract -B 'id=[0-9]' -A ';' --all "$work/ascii.html" | wc -l) - 1 )), grep $(grep -oiP 'id=[0-9].*?;' "$work/ascii.html" | wc -l)"
echo "href:       $(( $("$cli" extract -B 'href="/p/\d+' -A '"' --all "$work/ascii.html" | wc -l) - 1 )), grep $(grep -oiP 'href="/p/\d+.*?"' "$work/ascii.html" | wc -l)"

compare "价格：…元, 50 MB GBK page, --all" \
  "$cli extract -B '价格：' -A '元' --all $work/gbk.html | wc -l" \
  "rg -E gbk -o '价格：.*?元' $work/gbk.html | wc -l"
peak extract -B '价格：' -A '元' --all "$work/gbk.html"
compare "价格：…元, 50 MB UTF-8 page, --all" \
  "$cli extract -B '价格：' -A '元' --all $work/utf8.html | wc -l" \
  "rg -o '价格：.*?元' $work/utf8.html | wc -l"
peak extract -B '价格：' -A '元' --all "$work/utf8.html"
compare "id=[0-9]…;, 50 MB page, --all" \
  "$cli extract -B 'id=[0-9]' -A ';' --all $work/ascii.html | wc -l" \
  "grep -oiP 'id=[0-9].*?;' $work/ascii.html | wc -l" \
  "rg -oi 'id=[0-9].*?;' $work/ascii.html | wc -l"
peak extract -B 'id=[0-9]' -A ';' --all "$work/ascii.html"
compare "href=\"/p/\\d+…\", 50 MB page, --all" \
  "$cli extract -B 'href=\"/p/\\d+' -A '\"' --all $work/ascii.html | wc -l" \
  "grep -oiP 'href=\"/p/\\d+.*?\"' $work/ascii.html | wc -l" \
  "rg -oi 'href=\"/p/\\d+.*?\"' $work/ascii.html | wc -l"
peak extract -B 'href="/p/\d+' -A '"' --all "$work/ascii.html"
compare "id=…;, 50 MB page, --all" \
  "$cli extract -B 'id=' -A ';' --all $work/ascii.html | wc -l" \
  "grep -oiP 'id=.*?;' $work/ascii.html | wc -l"
peak extract -B 'id=' -A ';' --all "$work/ascii.html"
