#!/usr/bin/env bash
# Screenshots of both screens at 1366x768, 1920x1080 and 1680x1050, and of the controller's menu
# page in a phone-sized browser (menu-phone.png, 390x844 CSS pixels at twice the density), written
# to docs/screenshots/.
#   tools/screenshots.sh [path/to/quadrimo] [output folder]
# SIZES (default "1366x768 1920x1080 1680x1050") and CLAIM_WAIT (seconds to wait after the
# scoreboard has appeared, default 0) may be set in the environment; PHONE_MENU=0 leaves the menu
# page out. Each picture is taken once the screen shows what it should: the navy start screen,
# then the lime sponsor band of the scoreboard.
# The program runs under Xvfb in a network namespace of its own (port 1022 and the loopback
# address stay private), from a copy in a temporary folder so that its CONFIG.ini is a
# prepared game and the build's own file is left alone. Control is claimed with a plain HTTP GET
# of "/?iniciar=1".
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$repo/build/quadrimo}")
out=$(realpath -m "${2:-$repo/docs/screenshots}")
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }

if [[ "${QUADRIMO_IN_NETNS:-}" != 1 ]]; then
  mkdir -p "$out"
  exec unshare -n env QUADRIMO_IN_NETNS=1 bash "$0" "$program" "$out"
fi
ip link set lo up
# A private address beside 127.0.0.1 stands for the one a phone on the network would use, so
# that the start screen has an address to show.
ip addr add 192.168.0.10/32 dev lo

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

claim() {
  # Bash's own TCP client: send the start button's request and read the reply to its end.
  local i
  for i in $(seq 1 50); do
    if { exec 3<>/dev/tcp/127.0.0.1/1022; } 2>/dev/null; then
      printf 'GET /?iniciar=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
      timeout 5 cat <&3 >/dev/null || true
      exec 3<&-
      return 0
    fi
    sleep 0.1
  done
  echo "the control server did not answer" >&2
  return 1
}

# Takes screenshots until the pixel at (x, y) has the colour, at most 10 seconds.
wait_for_pixel() {
  local x=$1 y=$2 colour=$3 file="$work/probe.png" i
  for i in $(seq 1 50); do
    import -display ":$display" -window root "$file" 2>/dev/null || true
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

start_xvfb() {
  # Xvfb picks a free display number and reports it, so parallel runs never collide.
  local fifo="$work/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  read -r -t 10 display <"$fifo"
  [[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
}

for size in ${SIZES:-1366x768 1920x1080 1680x1050}; do
  dir="$work/$size"
  mkdir -p "$dir"
  cp "$program" "$dir/quadrimo"
  [[ -d "$(dirname "$program")/locale" ]] && cp -r "$(dirname "$program")/locale" "$dir/"
  printf '[INFO]\r\nNOMECASA=GR\xcaMIO\r\nNOMEVISITANTE=S\xc3O JO\xc3O\r\nPONTOS1=78\r\nPONTOS2=81\r\nFALTAS1=3\r\nFALTAS2=4\r\nTEMPOS1=1\r\nTEMPOS2=2\r\nCRONOMETRO=1712\r\n' >"$dir/CONFIG.ini"

  start_xvfb "$size"

  # A program built for another architecture runs through the emulator named in QUADRIMO_EMULATOR.
  DISPLAY=":$display" ${QUADRIMO_EMULATOR:-} "$dir/quadrimo" >"$dir/stderr.txt" 2>&1 &
  app=$!
  pids+=("$app")
  # Wait for the server, then for a tick or two so that the start screen has been drawn.
  for _ in $(seq 1 50); do
    (exec 3<>/dev/tcp/127.0.0.1/1022) 2>/dev/null && break
    sleep 0.1
  done
  wait_for_pixel 0 0 'srgb(0,0,128)'
  import -display ":$display" -window root "$out/start-$size.png"

  claim
  wait_for_pixel 0 0 'srgb(0,255,0)'
  sleep "${CLAIM_WAIT:-0}"
  import -display ":$display" -window root "$out/scoreboard-$size.png"
  if [[ "${PHONE_MENU:-1}" == 1 ]]; then
    phone_menu
    PHONE_MENU=0
  fi

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  pids=()
  if [[ -s "$dir/stderr.txt" ]]; then
    echo "$size: the program wrote:" >&2
    cat "$dir/stderr.txt" >&2
  fi
  echo "$out/start-$size.png $out/scoreboard-$size.png"
done
