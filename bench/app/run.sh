#!/usr/bin/env bash
# Times the page source box on a 10 MB page of lines and a 5 MB single-line
# page under Xvfb with openbox as window manager, the extract command on the
# 10 MB page with F3 and scrolling after it, then 按钮1 and 按钮2 on a 100 MB
# page served over loopback (time and memory). Pass --stock to time a stock
# QPlainTextEdit on the same pages too, --big-only for the 100 MB page alone
# (with curl fetching it as the peer). BUILD_DIR defaults to build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh --bench
build=${BUILD_DIR:-build}
cmake --build "$build" --target app_bench >/dev/null
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
python3 bench/cli/make_pages.py "$work/big.html" 100 >/dev/null
python3 -u -m http.server --bind 127.0.0.1 --directory "$work" 0 >"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
exec_x() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$0" "$@"
    status=$?
    kill $wm
    exit $status' "$@"
}
if [ "${1:-}" != "--big-only" ]; then
  exec_x "$build/bench/app/app_bench" "$@"
  echo
fi
# The peer: curl fetching the same page from the same server, best of three.
best=
for _ in 1 2 3; do
  t=$(curl -s -o /dev/null -w '%{time_total}' "http://127.0.0.1:$port/big.html")
  best=$(python3 -c "print(min(float('$t'), float('${best:-$t}')))")
done
python3 -c "print('%-34s %9.0f ms' % ('curl, the same big page', $best * 1000))"
exec_x "$build/bench/app/app_bench" --big "http://127.0.0.1:$port/big.html" "$(stat -c %s "$work/big.html")"
