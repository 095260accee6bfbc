#!/usr/bin/env bash
# srcpick-cli extract against grep -oiP on the cases where a search used to
# be slow or stopped, each beside its peer in the same run:
#   1. --count over a 50 MB page, markers id= and ;
#   2. --count -B x -A NOTPRESENT over a 1 MB page on one line (exit 1, no
#      "too long" expected);
#   3. -B a -A b over 40 MB of 55,000-"a" lines each followed by "ab";
#   4. peak memory of --all and --json over the 50 MB page.
# Wall time and CPU time (User + System) as hyperfine reports them; on a
# busy machine the CPU times are the steadier figure.
# Needs: hyperfine, grep, GNU time, python3 (scripts/setup.sh --bench).
#
# Usage: bench/cli/bench_extract.sh [BUILD_DIR]      (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cli=$build/cli/srcpick-cli
runs=${RUNS:-10}

for tool in hyperfine grep /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_extract: $tool is missing (bash scripts/setup.sh --bench)" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "bench_extract: build srcpick-cli first ($cli)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/cli/make_pages.py" "$work/page50.html" 50 >/dev/null
python3 "$root/bench/cli/make_pages.py" "$work/page1.html" 1 >/dev/null
tr '\r\n' '  ' <"$work/page1.html" >"$work/line1.html"
python3 - "$work/a40.txt" <<'PY'
import sys
line = b"a" * 55000 + b"\nab\n"
open(sys.argv[1], "wb").write(line * ((40 << 20) // len(line)))
PY

compare() {  # NAME OURS PEER
  echo
  echo "== $1"
  hyperfine -N -i --warmup 2 --runs "$runs" -n "srcpick-cli" "$2" 2>/dev/null | grep -E "Time \(mean"
  hyperfine -i --warmup 2 --runs "$runs" -n "grep -oiP" "$3" 2>/dev/null | grep -E "Time \(mean"
}

echo "== answers"
echo "id= ;        srcpick-cli $("$cli" extract -B 'id=' -A ';' --count "$work/page50.html"), grep $(grep -oiP 'id=.*?;' "$work/page50.html" | wc -l)"
set +e
count=$("$cli" extract -B x -A NOTPRESENT --count "$work/line1.html" 2>"$work/err")
echo "NOTPRESENT: srcpick-cli count '$count', exit $?, standard error '$(cat "$work/err")'"
set -e
echo "a ... b:     srcpick-cli $("$cli" extract -B a -A b --count "$work/a40.txt"), grep $(grep -oiP 'a.*?b' "$work/a40.txt" | wc -l)"

compare "extract --count, 50 MB page, id= ;" \
  "$cli extract -B id= -A ';' --count $work/page50.html" \
  "grep -oiP 'id=.*?;' $work/page50.html | wc -l"
compare "extract --count -B x -A NOTPRESENT, 1 MB on one line" \
  "$cli extract -B x -A NOTPRESENT --count $work/line1.html" \
  "grep -oiP 'x.*?NOTPRESENT' $work/line1.html | wc -l"
compare "extract --count -B a -A b, 40 MB of 55,000-a lines each followed by ab" \
  "$cli extract -B a -A b --count $work/a40.txt" \
  "grep -oiP 'a.*?b' $work/a40.txt | wc -l"

echo
echo "== peak memory over the 50 MB page ($(($(stat -c %s "$work/page50.html") >> 20)) MB)"
for form in --all --json --count; do
  /usr/bin/time -f '%M' -o "$work/rss" "$cli" extract -B 'id=' -A ';' "$form" "$work/page50.html" >/dev/null
  awk -v f="$form" '{ printf "srcpick-cli extract %-7s %.1f MB\n", f, $1 / 1024 }' "$work/rss"
done
