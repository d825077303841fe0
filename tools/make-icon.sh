#!/usr/bin/env bash
# Draws quadrimo.exe's icon, assets/quadrimo.ico, which Explorer, the taskbar and the firewall's
# prompt show: the logo's lime on black (tools/make-logo.sh), a "Q" over the logo's rule, at every
# size Windows picks from (256 as PNG, 48, 32, 24 and 16). It is committed, so this runs only when
# the picture is to change. Needs ImageMagick and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
convert -size 256x256 xc:black \
  -fill '#00FF00' -font "$font" -pointsize 210 -gravity center -annotate +0-12 'Q' \
  -stroke '#00FF00' -strokewidth 14 -draw 'line 36,228 220,228' \
  -strip -define icon:auto-resize=256,48,32,24,16 assets/quadrimo.ico
identify assets/quadrimo.ico
