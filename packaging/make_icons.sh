#!/usr/bin/env bash
# Draws srcpick's icon (the blue tile with a page of code and a magnifying
# glass of assets/make_assets.sh) at 512 px and scales it to the sizes of the
# desktop's hicolor icon theme: icons/<size>/srcpick.png. Deterministic; the
# results are committed, so a build never runs this. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
im=(convert -define png:exclude-chunks=date,time)

# The drawing is made on a 128-unit grid; k scales it to 512 px.
k=4
s() { local out=() v; for v in "$@"; do out+=($((v * k))); done; echo "${out[*]}"; }
p() { local out="" x y; while (($#)); do x=$1 y=$2; shift 2; out+="$((x * k)),$((y * k)) "; done; echo "$out"; }

read -r tile_size radius <<<"$(s 120 22)"
"${im[@]}" -size ${tile_size}x${tile_size} gradient:'#3b82e0-#173f8c' \
  -background none -gravity center -extent $((128 * k))x$((128 * k)) -gravity northwest \
  \( -size $((128 * k))x$((128 * k)) xc:black -fill white \
     -draw "roundrectangle $(p 4 4 123 123) $radius,$radius" \) \
  -alpha off -compose copy_opacity -composite -compose over \
  -fill white -stroke '#0f2f6a' -strokewidth $((2 * k)) -draw "polygon $(p 26 18 78 18 98 38 98 110 26 110)" \
  -fill '#c9d7ef' -draw "polygon $(p 78 18 78 38 98 38)" \
  -fill none -stroke '#1f5fc0' -strokewidth $((7 * k)) -draw "polyline $(p 52 46 36 62 52 78)" \
  -draw "polyline $(p 72 46 88 62 72 78)" \
  -stroke '#8a4a00' -strokewidth $((11 * k)) -draw "line $(p 88 88 112 112)" \
  -fill 'rgba(255,255,255,0.55)' -stroke '#f08c00' -strokewidth $((7 * k)) -draw "circle $(p 76 76 76 98)" \
  "$work/icon_512.png"

for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "icons/$size"
  "${im[@]}" "$work/icon_512.png" -filter Lanczos -resize "${size}x${size}" -unsharp 0x0.6 \
    -depth 8 PNG32:"icons/$size/srcpick.png"
done
