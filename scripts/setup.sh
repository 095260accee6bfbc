#!/usr/bin/env bash
# Installs the Debian packages srcpick needs, only when some are missing.
# Quiet when everything is present. Pass --bench to add the benchmark peers.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  libicu-dev libpcre2-dev libcurl4-openssl-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  # the window's Chinese captions (GB 2312 and more; a few MB, not Noto's 100)
  fonts-wqy-microhei
  # packaging (dpkg-shlibdeps works out the .deb's dependencies)
  dpkg-dev
  # tests
  libgtest-dev libgmock-dev python3 openssl tinyproxy
  # the peer that cookie files and copied command lines are checked against
  curl
  # the scale-out recipe of batch, run by its tests
  parallel
  # the script engine whose RegExp the regex tests compare against
  nodejs
  # fuzzing (libFuzzer and the sanitizer runtimes)
  clang libclang-rt-14-dev
  # style: CI checks the format; the tidy preset runs clang-tidy
  clang-format clang-tidy
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libbenchmark-dev nginx-light hyperfine ripgrep time xvfb openbox imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
