#!/usr/bin/env bash
# Draws the scoreboard's logo, assets/logo.jpg: a lime "QUADRIMO" wordmark on black, 250 x 61,
# with a thin lime rule under it. The JPEG is committed; the build embeds it, so this runs only
# when the picture is to change. Needs ImageMagick and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
convert -size 250x61 xc:black \
  -fill '#00FF00' -font "$font" -pointsize 34 -gravity center -annotate +0-4 'QUADRIMO' \
  -stroke '#00FF00' -strokewidth 2 -draw 'line 20,52 230,52' \
  -strip -quality 92 assets/logo.jpg
identify assets/logo.jpg
