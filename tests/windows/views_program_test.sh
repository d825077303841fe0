#!/usr/bin/env bash
# quadrimo.exe under Wine, started as a Windows PC starts it: its view port serves the live page,
# the overlay, the faces and the feed, and the feed follows a press; a second copy started with
# --follow shows that game in its own window, leaves port 1022 to the scoreboard on the same PC,
# shows its mark once the scoreboard is gone, and ends on Esc.
#   views_program_test.sh FOLDER   FOLDER holds quadrimo.exe, its DLLs, faces and locale/
source "$(dirname "$0")/program_under_wine.sh"
install_program "$(realpath "$1")"

view() { curl -s -o "$work/view" -w '%{http_code} %{content_type}' --max-time 20 "http://127.0.0.1:1023$1" || true; }
serves_view() { [[ "$(view "$1")" == "$2" ]]; }
feed_shows() {
  curl -s -N --max-time 3 http://127.0.0.1:1023/feed >"$work/feed" || true
  grep -q "$1" "$work/feed"
}
# The follower's mark: the bottom right-hand corner of a 1366 x 768 screen, red while its leader is silent.
mark() { pixel $((1366 - 19 * 3 / 2 + 9)) $((768 - 19 * 3 / 2 + 9)); }
marked() { [[ "$(mark)" == "srgb(255,0,0)" ]]; }
unmarked() { ! marked; }

start_program
check "the live page is served" 'within 30 serves_view / "200 text/html; charset=utf-8"'
check "the overlay is served" 'serves_view "/overlay?corner=top-right" "200 text/html; charset=utf-8"'
check "the faces are served" 'within 30 serves_view /fonts/digits.ttf "200 font/ttf"'
check "an unknown path is not found" 'serves_view /CONFIG.ini "404 text/plain; charset=utf-8"'
check "the feed carries the game" 'feed_shows "\"name\":\"LOCAL\""'
check "control is claimed" 'answers 302 "?iniciar=1"'
check "a press" 'answers 200 "?pontos1=MA"'
check "the feed follows the press" 'feed_shows "\"points\":\"1\""'

# The follower, in a window of its own over the scoreboard's.
(cd "$work" && exec bash "$wine_run" "$program/quadrimo.exe" --follow 127.0.0.1) >"$work/follower.log" 2>&1 &
follower_pid=$!
started_pids+=("$follower_pid")
check "the follower leaves port 1022 to the scoreboard on this PC" \
  'within 60 grep -q "on this machine; port 1022 is left to it" "$work/follower.log"'
windows() { xdotool search --name '^QUADRIMO$' 2>/dev/null | wc -l; }
two_windows() { [[ $(windows) -ge 2 ]]; }
check "the follower's window is up" 'within 60 two_windows'
check "the follower shows the scoreboard's game, without its mark" 'within 30 shows "srgb(0,255,0)" && within 30 unmarked'
# The scoreboard goes away; the follower stays.
pkill -f 'quadrimo\.exe$' || true
check "the follower shows its mark once the scoreboard is gone" 'within 30 marked'
xdotool key Escape
check "Esc ends the follower" "within 30 ended $follower_pid"

((failures == 0)) || { echo "log of the scoreboard:"; cat "$work/program.log"; echo "log of the follower:"; cat "$work/follower.log"; }
exit $((failures > 0))
