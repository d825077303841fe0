#!/usr/bin/env bash
# Screenshots of both screens at 1366x768, 1920x1080 and 1680x1050, of the controller's menu
# page in a phone-sized browser (menu-phone.png, 390x844 CSS pixels at twice the density), and of
# the stream overlay laid over a drawn picture of a hall that stands in for a camera's
# (overlay-1920x1080.png), written to docs/screenshots/.
#   tools/screenshots.sh [path/to/quadrimo] [output folder]
# SIZES (default "1366x768 1920x1080 1680x1050") and CLAIM_WAIT (seconds to wait after the
# scoreboard has appeared, default 0) may be set in the environment; PHONE_MENU=0 leaves the menu
# page out, OVERLAY=0 the overlay. Each picture is taken once the screen shows what it should: the navy start screen,
# then the lime sponsor band of the scoreboard.
# The program runs under Xvfb in a network namespace of its own (port 1022 and the loopback
# address stay private), from a copy in a temporary folder so that its CONFIG.ini is a
# prepared game and the build's own file is left alone. Control is claimed with a plain HTTP GET
# of "/?iniciar=1".
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=$(program_path "${1:-}")
out=$(realpath -m "${2:-$repo/docs/screenshots}")
mkdir -p "$out"
enter_netns "$program" "$out"
# A private address beside 127.0.0.1 stands for the one a phone on the network would use, so
# that the start screen has an address to show.
ip addr add 192.168.0.10/32 dev lo

# Takes screenshots until the pixel at (x, y) has the colour, at most 10 seconds.
wait_for_pixel() {
  local x=$1 y=$2 colour=$3 file="$work/probe.png" i
  for i in $(seq 1 50); do
    import -window root "$file" 2>/dev/null || true
    [[ -f "$file" && "$(convert "$file" -format "%[pixel:p{$x,$y}]" info:)" == "$colour" ]] && return 0
    sleep 0.2
  done
  echo "the screen did not show $colour at $x,$y" >&2
  return 1
}

# The controller's menu as a phone shows it: Debian's Chromium, headless, from the address that
# claimed control, with a fresh profile.
phone_menu() {
  command -v chromium >/dev/null || { echo "no chromium: menu-phone.png left out" >&2; return 0; }
  timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/chromium" --hide-scrollbars --window-size=390,844 \
    --force-device-scale-factor=2 --screenshot="$out/menu-phone.png" \
    http://127.0.0.1:1022/ >/dev/null 2>&1
  echo "$out/menu-phone.png"
}

# The overlay as a stream shows it: the page's still over no background, from the view port, laid
# over a court seen from the stands. The page draws once its feed has answered, so the still is
# taken through playwright-core (tools/overlay-still.js), which waits for that.
overlay_still() {
  if ! command -v node >/dev/null || [[ ! -d "$repo/tests/e2e/node_modules/playwright-core" ]]; then
    echo "no node or playwright-core (bash tests/e2e/run.sh --npm): overlay-1920x1080.png left out" >&2
    return 0
  fi
  node "$repo/tools/overlay-still.js" http://127.0.0.1:1023/overlay "$work/overlay.png" 1920x1080
  convert -size 1920x1080 gradient:'#1b222c'-'#3d4858' \
    -fill '#b57a45' -draw 'polygon -300,1080 2220,1080 1560,430 360,430' \
    -fill '#a96f3d' -draw 'polygon 360,430 1560,430 1640,510 280,510' \
    -fill none -stroke '#f4f1ea' -strokewidth 7 -draw 'polygon -120,1040 2040,1040 1500,470 420,470' \
    -draw 'line 960,470 960,1040' -draw 'ellipse 960,700 230,85 0,360' \
    -stroke none -fill '#fff7d6' -draw 'rectangle 300,60 420,72' -draw 'rectangle 900,60 1020,72' \
    -draw 'rectangle 1500,60 1620,72' -blur 0x1.5 "$work/hall.png"
  convert "$work/hall.png" "$work/overlay.png" -composite "$out/overlay-1920x1080.png"
  echo "$out/overlay-1920x1080.png"
}

for size in ${SIZES:-1366x768 1920x1080 1680x1050}; do
  dir="$work/$size"
  install_copy "$program" "$dir" \
    '[INFO]\r\nNOMECASA=GR\xcaMIO\r\nNOMEVISITANTE=S\xc3O JO\xc3O\r\nPONTOS1=78\r\nPONTOS2=81\r\nFALTAS1=3\r\nFALTAS2=4\r\nTEMPOS1=1\r\nTEMPOS2=2\r\nCRONOMETRO=1712\r\n'
  [[ -d "$(dirname "$program")/locale" ]] && cp -r "$(dirname "$program")/locale" "$dir/"

  start_xvfb "$size"
  start_copy "$dir"
  # A tick or two after the server answers, the start screen has been drawn.
  wait_for_pixel 0 0 'srgb(0,0,128)'
  import -window root "$out/start-$size.png"

  claim_control
  wait_for_pixel 0 0 'srgb(0,255,0)'
  sleep "${CLAIM_WAIT:-0}"
  import -window root "$out/scoreboard-$size.png"
  if [[ "${PHONE_MENU:-1}" == 1 ]]; then
    phone_menu
    PHONE_MENU=0
  fi
  if [[ "${OVERLAY:-1}" == 1 ]]; then
    overlay_still
    OVERLAY=0
  fi

  stop_started
  if [[ -s "$dir/stderr.txt" ]]; then
    echo "$size: the program wrote:" >&2
    cat "$dir/stderr.txt" >&2
  fi
  echo "$out/start-$size.png $out/scoreboard-$size.png"
done
