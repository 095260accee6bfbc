#!/usr/bin/env bash
# Takes docs/screenshot.png: srcpick under Xvfb with openbox as window
# manager, after a parse of a small local page and an extract of its prices.
# BUILD_DIR defaults to build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --bench
build=${BUILD_DIR:-build}
cmake --build "$build" --target app_screenshot >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  "$0" "$1"
  status=$?
  kill $wm
  exit $status' "$build/bench/app/app_screenshot" docs/screenshot.png
