#!/usr/bin/env bash
# Chronometer accuracy: the program's chronometer against the wall clock over 10 minutes, while a
# controller steps counters continuously. The chronometer is zeroed at the start; at the end the
# moment it reaches its next second is caught in CONFIG.ini (polled every 5 ms) and compared with
# the wall-clock time since the zeroing.
# With a delay in milliseconds as the third argument the program runs on a slow disk (every fsync
# that much longer, bench/slow_fsync.c): the chronometer's second and the steps then queue for
# CONFIG.ini's writer, and the file shows each second that much later at both ends of the window.
#   bench/display/chronometer_drift.sh [path/to/quadrimo] [seconds, default 600] [fsync delay in ms]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
seconds=${2:-600}
bench_fsync_delay_ms=${3:-}

start_xvfb 1920x1080
bench_claimed
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%H:%M) UTC"
sleep 2
config="$work/app/CONFIG.ini"
chrono() { sed -n 's/^CRONOMETRO=\([0-9-]*\)\r*$/\1/p' "$config"; }

# Zero it just after a tick wrote, so the first second is a whole one.
before=$(chrono)
while [[ $(chrono) == "$before" ]]; do sleep 0.005; done
[[ $(http_get placar-zerar) == 200 ]] || { echo "zeroing refused" >&2; exit 1; }
t0=$(date +%s%N)

# The controller: one step after another, for the whole window.
(
  keys=(pontos1 pontos2 faltas1 faltas2 tempos1 tempos2)
  n=0
  while :; do
    http_get "${keys[n % 6]}=$([[ $((n % 3)) == 0 ]] && echo ME || echo MA)" >/dev/null
    n=$((n + 1))
    echo "$n" >"$work/steps"
  done
) &
stepper=$!
started_pids+=("$stepper")

sleep "$seconds"
last=$(chrono)
while [[ $(chrono) == "$last" ]]; do sleep 0.005; done
t1=$(date +%s%N)
shown=$(chrono)
kill "$stepper" 2>/dev/null || true
awk -v s="$shown" -v a="$t0" -v b="$t1" -v n="$(cat "$work/steps")" 'BEGIN {
  wall = (b - a) / 1e9
  printf "chronometer %d s against wall clock %.3f s after zeroing: drift %+.3f s (%+.1f ppm); %d counter steps meanwhile\n",
    s, wall, s - wall, 1e6 * (s - wall) / wall, n }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); fsync delay ${bench_fsync_delay_ms:-none}"
[[ -z "$bench_fsync_delay_ms" ]] || echo "flushes the program made (interposer's count): $(bench_fsync_calls)"
