#!/usr/bin/env bash
# The committed charset tables (text/charset_names.inc, text/charset_labels.inc)
# must be exactly what text/data/gen_charsets.py makes from encodings.json:
# regenerated in a scratch copy and compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/text"
cp -r text/data "$scratch/text/data"
python3 "$scratch/text/data/gen_charsets.py" >/dev/null
status=0
for table in charset_names.inc charset_labels.inc; do
  if ! diff -u "text/$table" "$scratch/text/$table"; then
    echo "text/$table differs from what text/data/gen_charsets.py makes; run it and commit the result" >&2
    status=1
  fi
done
exit "$status"
