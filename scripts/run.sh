#!/usr/bin/env bash
# Builds srcpick and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [[ -x build/app/srcpick ]]; then
  exec build/app/srcpick "$@"
fi
echo "run: the libraries are built; the window is not part of this build yet" >&2
