#!/usr/bin/env bash
# Draws the scoreboard's logo, assets/logo.jpg: a lime "QUADRIMO" wordmark on black, 250 x 61,
# with a thin lime rule under it, and its decoded pixels as assets/logo.bmp, which the build
# embeds (SDL reads BMP by itself, so the program needs no image library). Both are committed, so
# this runs only when the picture is to change. Needs ImageMagick and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
convert -size 250x61 xc:black \
  -fill '#00FF00' -font "$font" -pointsize 34 -gravity center -annotate +0-4 'QUADRIMO' \
  -stroke '#00FF00' -strokewidth 2 -draw 'line 20,52 230,52' \
  -strip -quality 92 assets/logo.jpg
convert assets/logo.jpg -strip BMP3:assets/logo.bmp
identify assets/logo.jpg assets/logo.bmp
