#!/usr/bin/env bash
# The real program under Xvfb at 1920x1080: the navy start screen with its connection text, and
# within a second of a claim the black scoreboard with the lime band, both teams, the logo and
# the running chronometer. Pictures are taken by the repository's screenshot script.
#   real_program_test.sh path/to/quadrimo
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

SIZES=1920x1080 CLAIM_WAIT=1 timeout 60 bash "$here/../../tools/screenshots.sh" "$1" "$out" >/dev/null

pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
# The share of the rectangle w x h at (x, y) that is lime.
lime_share() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -fuzz 10% -fill white -opaque '#00FF00' \
    -fill black +opaque white -format '%[fx:mean]' info:
}
failures=0
expect() {
  if ! awk "BEGIN { exit !($2) }"; then
    echo "FAILED: $1 ($2)"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}
is() { [[ "$2" == "$3" ]] && echo "ok: $1" || { echo "FAILED: $1: $2, not $3"; failures=$((failures + 1)); }; }

start="$out/start-1920x1080.png"
board="$out/scoreboard-1920x1080.png"

is "start screen is navy" "$(pixel "$start" 0 0)" "srgb(0,0,128)"
is "start screen is navy to its corner" "$(pixel "$start" 1919 1079)" "srgb(0,0,128)"
expect "title drawn above the middle" "$(lime_share "$start" 1920 120 0 420) > 0.05"
expect "connection text drawn below the middle" "$(lime_share "$start" 1920 250 0 650) > 0.02"

is "sponsor band is lime" "$(pixel "$board" 0 0)" "srgb(0,255,0)"
is "sponsor band ends at 90" "$(pixel "$board" 0 90)" "srgb(0,0,0)"
expect "sponsor text in black on the band" "$(lime_share "$board" 1920 90 0 0) < 0.9"
expect "home team drawn" "$(lime_share "$board" 860 900 0 120) > 0.05"
expect "visiting team drawn" "$(lime_share "$board" 860 900 1060 120) > 0.05"
expect "logo drawn" "$(lime_share "$board" 250 51 835 514) > 0.03"
expect "chronometer drawn" "$(lime_share "$board" 540 216 690 854) > 0.05"

exit $(( failures > 0 ))
