#!/usr/bin/env bash
# Times the page source box on a 10 MB page of lines and a 5 MB single-line
# page under Xvfb with openbox as window manager. Pass --stock to time a stock
# QPlainTextEdit on the same pages too. BUILD_DIR defaults to build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh --bench
build=${BUILD_DIR:-build}
cmake --build "$build" --target app_bench >/dev/null
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  "$0" "$@"
  status=$?
  kill $wm
  exit $status' "$build/bench/app/app_bench" "$@"
