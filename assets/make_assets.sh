#!/usr/bin/env bash
# Makes srcpick's assets with ImageMagick (and python3 for the icon file):
#   background.jpg   1280 x 1024 colour baseline JPEG: a garden fence of
#                    pointed white pickets in front of blurred foliage
#   icon_16.png ... icon_128.png, icon.ico
#                    the program icon; the .ico is the icon group: 16, 32
#                    and 48 px at 4, 8 and 32 bits per pixel, 128 px at 32
# Deterministic: fixed seeds, no time stamps. Run from anywhere; writes next
# to this script. The results are committed, so a build never runs this.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
im=(convert -define png:exclude-chunks=date,time)

W=1280 H=1024

# Foliage: fractal greens at low resolution, scaled up and blurred as if far
# out of focus, with a scatter of soft light spots where the sun gets through.
"${im[@]}" -seed 1913 -size 160x128 plasma:'#5d8a2c-#183a14' -blur 0x3 \
  -resize "${W}x${H}!" -blur 0x18 -modulate 90,150,100 "$work/foliage.png"
spots=()
seed=20240
for i in $(seq 1 70); do
  seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
  x=$(( seed % W ))
  seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
  y=$(( seed % H ))
  seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
  r=$(( 12 + seed % 34 ))
  spots+=(-draw "circle $x,$y $((x + r)),$y")
done
"${im[@]}" -size "${W}x${H}" xc:none -fill 'rgba(235,245,190,0.35)' "${spots[@]}" -blur 0x9 "$work/spots.png"
"${im[@]}" "$work/foliage.png" "$work/spots.png" -compose screen -composite "$work/back.png"

# Wood: pale paint over vertical grain.
"${im[@]}" -seed 77 -size "${W}x${H}" xc:'#e3dccb' -attenuate 0.6 +noise Gaussian \
  -motion-blur 0x40+90 -colorspace gray -level 15%,100% +level-colors '#a99f8b','#f4efe3' "$work/wood.png"
"${im[@]}" -seed 78 -size "${W}x${H}" xc:'#9c917b' -attenuate 0.5 +noise Gaussian \
  -motion-blur 0x40+0 -colorspace gray +level-colors '#6f6553','#b6ab93' "$work/railwood.png"

# Two rails behind the pickets, then the pickets: 44 px boards every 60 px
# with pointed tops, each shaded darker towards its edges.
rails=(-draw "rectangle 0,96 $W,124" -draw "rectangle 0,262 $W,290" -draw "rectangle 0,868 $W,896")
pickets=()
for ((x = 8; x < W; x += 60)); do
  pickets+=(-draw "polygon $x,$H $x,64 $((x + 22)),34 $((x + 44)),64 $((x + 44)),$H")
done
"${im[@]}" -size "${W}x${H}" xc:black -fill white "${rails[@]}" "$work/rails_mask.png"
"${im[@]}" -size "${W}x${H}" xc:black -fill white "${pickets[@]}" "$work/pickets_mask.png"
"${im[@]}" -size 60x1 xc: -fx '0.72 + 0.28 * sin(pi * min(max(i - 8, 0), 44) / 44)' "$work/shade.png"
"${im[@]}" -size "${W}x${H}" tile:"$work/shade.png" "$work/shade_tiled.png"
"${im[@]}" "$work/wood.png" "$work/shade_tiled.png" -compose multiply -composite "$work/pickets.png"

# A soft shadow of the fence on the foliage, offset to the lower right.
"${im[@]}" "$work/pickets_mask.png" "$work/rails_mask.png" -compose lighten -composite \
  -roll +10+8 -blur 0x8 -level 0%,180% -negate "$work/shadow.png"
"${im[@]}" "$work/back.png" \( "$work/shadow.png" +level 45%,100% \) -compose multiply -composite \
  "$work/railwood.png" "$work/rails_mask.png" -compose over -composite \
  "$work/pickets.png" "$work/pickets_mask.png" -compose over -composite \
  "$work/scene.png"

"${im[@]}" "$work/scene.png" -strip -colorspace sRGB -type TrueColor -interlace none \
  -sampling-factor 2x2,1x1,1x1 -quality 84 -define jpeg:dct-method=float background.jpg

# Icon: a blue rounded tile with a page of code and a magnifying glass, drawn
# at 128 px and scaled down.
"${im[@]}" -size 128x128 xc:none \
  \( -size 120x120 gradient:'#3b82e0-#173f8c' \) -geometry +4+4 -compose over -composite \
  \( -size 128x128 xc:black -fill white -draw 'roundrectangle 4,4 123,123 22,22' -alpha off \) \
  -compose copy_opacity -composite \
  -fill white -stroke '#0f2f6a' -strokewidth 2 -draw 'polygon 26,18 78,18 98,38 98,110 26,110' \
  -fill '#c9d7ef' -draw 'polygon 78,18 78,38 98,38' \
  -fill none -stroke '#1f5fc0' -strokewidth 7 -draw 'polyline 52,46 36,62 52,78' \
  -draw 'polyline 72,46 88,62 72,78' \
  -stroke '#8a4a00' -strokewidth 11 -draw 'line 88,88 112,112' \
  -fill 'rgba(255,255,255,0.55)' -stroke '#f08c00' -strokewidth 7 -draw 'circle 76,76 76,98' \
  icon_128.png
for s in 48 32 16; do
  "${im[@]}" icon_128.png -filter Lanczos -resize "${s}x${s}" -unsharp 0x0.6 icon_$s.png
done

python3 make_ico.py icon.ico icon_16.png icon_32.png icon_48.png icon_128.png
