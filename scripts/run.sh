#!/usr/bin/env bash
# Builds srcpick and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target srcpick
exec build/app/srcpick "$@"
