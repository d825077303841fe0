#!/usr/bin/env bash
# Step to screen: from the reply of "pontos1=MA" to the home team's points changing on the screen,
# read straight from the X server every half millisecond, under Xvfb 1920x1080.
#   bench/display/step_to_screen.sh [path/to/quadrimo] [steps, default 100]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
steps=${2:-100}

bench_claimed_still_scoreboard
sleep 2
# The home team's half, under the sponsor band and left of the chronometer and the logo.
"$work/screen_watch" steps "$steps" 0 120 680 720 >"$work/samples.txt"
echo "step to screen over $steps steps at random phases of the tick (ms):"
echo "  reply -> screen:   $(awk '{print $1}' "$work/samples.txt" | bench_percentiles)"
echo "  request -> screen: $(awk '{print $2}' "$work/samples.txt" | bench_percentiles)"
