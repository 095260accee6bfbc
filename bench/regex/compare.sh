#!/usr/bin/env bash
# The extract command's regex work on a 50 MB page against grep -P and rg on
# the same text, in one run: time (hyperfine) and peak memory (/usr/bin/time).
#
# usage: bench/regex/compare.sh [BUILD_DIR] [SIZE_BYTES]
#   BUILD_DIR  a build with the benchmarks (default: build/ of the preset)
#   SIZE_BYTES size of the code-page-936 subject (default 50000000)
# Needs python3, hyperfine, ripgrep and GNU time (scripts/setup.sh --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
size=${2:-50000000}
bin=$build/bench/regex/regex_extract
[[ -x $bin ]] || { echo "no $bin: build the target regex_extract first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_subject.py" "$work/s936.txt" "$work/s8.txt" "$size"
s936=$work/s936.txt
s8=$work/s8.txt
pattern='id=.*?;'
export LC_ALL=C.UTF-8  # grep -P in UTF mode, like the engine

bytes=$(stat -c %s "$s936")
echo "subject: $bytes bytes in code page 936 ($(stat -c %s "$s8") bytes as UTF-8)"
echo "matches: srcpick $("$bin" "$pattern" "$s936" 2>/dev/null | head -1)," \
  "grep $(grep -oiP "$pattern" "$s8" | wc -l), rg $(rg -o -i "$pattern" "$s8" | wc -l)"
echo "stages (one run): $("$bin" "$pattern" "$s936" 2>&1 >/dev/null)"
echo

# Three ways to hand the page over: read into a Text and move it in
# (createTaking: least memory), map the file and let create copy it (no
# read buffer to fault in), and the first again with malloc on transparent
# huge pages, which shows what first-touch page faults of the 50 MB read
# buffer cost on this machine.
hyperfine --warmup 3 --runs 20 --style basic \
  -n "srcpick read + createTaking" "$bin '$pattern' $s936" \
  -n "srcpick map + create" "$bin --map '$pattern' $s936" \
  -n "srcpick read + createTaking, huge-page malloc" "GLIBC_TUNABLES=glibc.malloc.hugetlb=1 $bin '$pattern' $s936" \
  -n "grep -oiP | wc -l" "grep -oiP '$pattern' $s8 | wc -l" \
  -n "rg -o -i | wc -l" "rg -o -i '$pattern' $s8 | wc -l"

echo
echo "peak memory (max RSS), and as a multiple of the 936 subject:"
peak() {  # label, command...
  local label=$1 kb
  shift
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1
  kb=$(tail -1 "$work/peak")
  awk -v l="$label" -v kb="$kb" -v b="$bytes" 'BEGIN { printf "  %-30s %8.1f MB  %.2fx\n", l, kb / 1024, kb * 1024 / b }'
}
peak "srcpick read + createTaking" "$bin" "$pattern" "$s936"
peak "srcpick read + create (copy)" "$bin" --copy "$pattern" "$s936"
peak "srcpick map + create" "$bin" --map "$pattern" "$s936"
peak "grep -oiP" grep -oiP "$pattern" "$s8"
peak "rg -o -i" rg -o -i "$pattern" "$s8"
