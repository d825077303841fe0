#!/usr/bin/env bash
# Step to screen: from the reply of "pontos1=MA" to the home team's points changing on the screen,
# read straight from the X server every half millisecond, under Xvfb 1920x1080.
#   bench/display/step_to_screen.sh [path/to/quadrimo] [steps, default 100]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
bash "$repo/tools/install-deps.sh" bench
program=$(bench_program "${1:-}")
steps=${2:-100}
bench_enter_netns "$@"

g++ -std=c++20 -O2 -o "$work/screen_watch" "$here/screen_watch.cpp" -lX11
bench_xvfb 1920x1080
# A chronometer that does not parse stands still, so only the step changes the watched area.
bench_install "$program" '[INFO]\r\nCRONOMETRO=parado\r\n'
bench_start
[[ $(bench_get iniciar=1) == 302 ]] || { echo "claim refused" >&2; exit 1; }
sleep 2
# The home team's half, under the sponsor band and left of the chronometer and the logo.
"$work/screen_watch" steps "$steps" 0 120 680 720 >"$work/samples.txt"
echo "step to screen over $steps steps at random phases of the tick (ms):"
echo "  reply -> screen:   $(awk '{print $1}' "$work/samples.txt" | bench_percentiles)"
echo "  request -> screen: $(awk '{print $2}' "$work/samples.txt" | bench_percentiles)"
