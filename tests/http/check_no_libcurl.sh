#!/usr/bin/env bash
# Fails when a file that must not reach libcurl does: an archive whose
# objects reference a curl_ symbol, or a program that references one or
# loads libcurl at start-up. The pure HTTP library and srcpick-cli (which
# opens the transfer as a module on its first fetch) are checked this way.
#   check_no_libcurl.sh FILE...
set -uo pipefail
status=0
for file in "$@"; do
  if [[ ! -f $file ]]; then
    echo "FAIL: $file was not built"
    status=1
    continue
  fi
  if ! symbols=$(nm -u "$file" 2>&1); then
    echo "FAIL: nm could not read $file: $symbols"
    status=1
    continue
  fi
  # Symbol lines only ("U name"): a member may well be named curl_something.o.
  if found=$(awk '$1 == "U" && $2 ~ /^[Cc]url_/' <<<"$symbols") && [[ -n $found ]]; then
    echo "FAIL: $file references libcurl:"
    sed 's/^/  /' <<<"$found"
    status=1
  fi
  if [[ $file != *.a ]] && objdump -p "$file" | grep -E 'NEEDED +libcurl' >/dev/null; then
    echo "FAIL: $file loads libcurl at start-up"
    status=1
  fi
done
[[ $status == 0 ]] && echo "no libcurl in: $*"
exit $status
