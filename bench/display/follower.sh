#!/usr/bin/env bash
# A leader and its follower display (`--follow 127.0.0.1`), each on an Xvfb of its own, in one
# network namespace, as a second television driven from the same machine would be.
# (a) Press to pixels on both screens from the same presses: screen_watch presses "pontos1=MA" on
#     the leader's port 1022 and watches the home team's half on the follower's screen and, beside
#     it, on the leader's own; the follower's goal is reply -> its pixels, p99 <= 33 ms.
# (b) What each costs over a window with the chronometer running (its second shown every second and
#     sent on the feed): CPU as a share of one core and resident memory, peak and steady, for the
#     follower and the leader sampled in the same window; the follower's goal is under 1 % of a
#     core and 40 MB, as the leader's.
#   bench/display/follower.sh [path/to/quadrimo] [steps, default 200] [seconds, default 60]
#                             [size, default 1920x1080]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
steps=${2:-200}
seconds=${3:-60}
size=${4:-1920x1080}
here="$repo/bench/display"

# A leader claimed on an Xvfb of its own with CONFIG.ini holding $1, and its follower on a second
# one; $leader_display and $follower_display name them. A few presses, not timed, until the
# follower draws what the leader draws.
leader_and_follower() {
  stop_started
  rm -rf "$work/app" "$work/follower"
  start_xvfb "$size"
  leader_display=$DISPLAY
  bench_claimed_shown "$program" "$1"
  start_xvfb "$size"
  follower_display=$DISPLAY
  bench_start_follower "$program" "$work/follower" 127.0.0.1 "$follower_display"
  sleep 2
  # shellcheck disable=SC2046  # the areas are four numbers
  DISPLAY=$follower_display "$work/screen_watch" steps 3 $(bench_home_area "$size") \
    "$leader_display" $(bench_home_area "$size") >/dev/null 2>&1
}

echo "machine: $(nproc) cores; $(bench_load) at the start"
bench_screen_watch

echo
echo "(a) press to pixels, $steps presses on the leader's port 1022 at random phases of the tick, $size, chronometer still"
leader_and_follower '[INFO]\r\nCRONOMETRO=parado\r\n'
# shellcheck disable=SC2046  # the areas are four numbers
DISPLAY=$follower_display "$work/screen_watch" steps "$steps" $(bench_home_area "$size") \
  "$leader_display" $(bench_home_area "$size") >"$work/steps.txt" 2>"$work/watch.txt"
echo "  ($(bench_load) after the presses)"
echo "  ms; reply -> screen is negative when the screen changed before the reply came"
echo "  follower, reply -> screen:   $(awk '{print $1}' "$work/steps.txt" | bench_percentiles)"
echo "  follower, request -> screen: $(awk '{print $2}' "$work/steps.txt" | bench_percentiles)"
echo "  leader, reply -> screen:     $(awk '{print $5}' "$work/steps.txt" | bench_percentiles)"
echo "  leader, request -> screen:   $(awk '{print $6}' "$work/steps.txt" | bench_percentiles)"
echo "  request -> reply:            $(awk '{print $3}' "$work/steps.txt" | bench_percentiles)"
echo "  follower after leader, same press: $(awk '{print $2 - $6}' "$work/steps.txt" | bench_percentiles)"
sed 's/^/  /' "$work/watch.txt"
echo "  the five slowest on the follower (follower: reply->screen request->screen request->reply found-by;" \
  "leader: reply->screen request->screen found-by): $(sort -g -k1 "$work/steps.txt" | tail -5 | tr '\n' ';')"
awk -v p99="$(bench_quantile 0.99 1 "$work/steps.txt")" -v l99="$(bench_quantile 0.99 5 "$work/steps.txt")" 'BEGIN {
  printf "  goal: follower reply -> screen p99 <= 33 ms: %s (%.1f ms; leader %.1f ms)\n", p99 <= 33 ? "met" : "missed", p99, l99 }'

echo
echo "(b) cost over $seconds s with the chronometer running, follower and leader sampled in the same window"
leader_and_follower ''
sleep 3
python3 "$here/usage_sampler.py" "$follower_pid" "$seconds" >"$work/follower-usage.txt" &
sampler=$!
python3 "$here/usage_sampler.py" "$app_pid" "$seconds" >"$work/leader-usage.txt"
wait "$sampler"
echo "  ($(bench_load) at the end of the window)"
echo "  follower: $(cat "$work/follower-usage.txt")"
echo "  leader:   $(cat "$work/leader-usage.txt")"
cpu() { sed -n 's/.* = \([0-9.]*\) % of one core.*/\1/p' "$1"; }
mb() { sed -n "s/.*$2 \\([0-9.]*\\) MB.*/\\1/p" "$1"; }
f="$work/follower-usage.txt" l="$work/leader-usage.txt"
awk -v c="$(cpu "$f")" -v p="$(mb "$f" 'peak memory RSS')" -v s="$(mb "$f" 'steady RSS')" -v h="$(mb "$f" VmHWM)" \
    -v lc="$(cpu "$l")" -v lp="$(mb "$l" 'peak memory RSS')" 'BEGIN {
  printf "  goal: follower under 1 %% of a core: %s (%.2f %%; leader %.2f %%)\n", c < 1 ? "met" : "missed", c, lc
  printf "  goal: follower under 40 MB: %s (peak RSS in the window %.1f MB, steady %.1f MB, VmHWM %.1f MB; leader peak %.1f MB)\n",
    (p < 40 && h < 40) ? "met" : "missed", p, s, h, lp }'
for who in app follower; do
  [[ -s "$work/$who/stderr.txt" ]] && { echo "  the $who wrote:"; sed 's/^/    /' "$work/$who/stderr.txt"; }
done
true
