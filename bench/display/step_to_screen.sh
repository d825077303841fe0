#!/usr/bin/env bash
# Step to screen: from the request "pontos1=MA", and from its reply, to the home team's points
# changing on the screen, read straight from the X server every half millisecond, under Xvfb.
# With a delay in milliseconds as the fourth argument the program runs on a slow disk (every fsync
# that much longer, bench/slow_fsync.c); without it, on the disk as it is.
#   bench/display/step_to_screen.sh [path/to/quadrimo] [steps, default 100] [size, default 1920x1080]
#                                   [fsync delay in ms, default none]
# bench/display/slow_disk_to_screen.sh runs two programs in turn this way, on both disks.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
steps=${2:-100}
size=${3:-1920x1080}
bench_fsync_delay_ms=${4:-}

bench_claimed_still_scoreboard "$size"
sleep 2
# shellcheck disable=SC2046  # the area is four numbers
"$work/screen_watch" steps "$steps" $(bench_home_area "$size") >"$work/samples.txt" 2>"$work/watch.txt"
echo "step to screen over $steps steps at random phases of the tick, $size, fsync delay ${bench_fsync_delay_ms:-none} (ms):"
echo "  reply -> screen:   $(awk '{print $1}' "$work/samples.txt" | bench_percentiles)"
echo "  request -> screen: $(awk '{print $2}' "$work/samples.txt" | bench_percentiles)"
echo "  request -> reply:  $(awk '{print $3}' "$work/samples.txt" | bench_percentiles)"
echo "  $(cat "$work/watch.txt")"
[[ -z "$bench_fsync_delay_ms" ]] || echo "  flushes the program made (interposer's count): $(bench_fsync_calls)"
echo "  the five slowest to the screen (reply->screen request->screen request->reply found-by): $(sort -g -k2 "$work/samples.txt" | tail -5 | tr '\n' ';')"
