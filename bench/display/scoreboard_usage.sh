#!/usr/bin/env bash
# CPU use and resident memory of the real program while it shows the scoreboard for 30 seconds
# under Xvfb at 1920x1080 (sponsor line scrolling every 500 ms, chronometer every second).
#   bench/display/scoreboard_usage.sh [path/to/quadrimo] [seconds]
# Runs in a network namespace of its own, from a copy of the program in a temporary folder.
# Reads utime+stime from /proc/<pid>/stat and VmRSS/VmHWM from /proc/<pid>/status.
# A program built for another architecture runs through the emulator named in QUADRIMO_EMULATOR
# (QUADRIMO_EMULATOR=qemu-aarch64-static for the arm64 build); the figures are then the
# emulator's, translation included, and say nothing precise about the real machine.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
seconds=${2:-30}

start_xvfb 1920x1080
bench_claimed
sleep 2  # the switch and the first frames of the scoreboard

field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$app_pid/status"; }
hz=$(getconf CLK_TCK)

start_ticks=$(bench_ticks "/proc/$app_pid/stat")
start_ns=$(date +%s%N)
rss_max=0
for _ in $(seq 1 "$seconds"); do
  sleep 1
  rss=$(field VmRSS)
  (( rss > rss_max )) && rss_max=$rss
done
end_ticks=$(bench_ticks "/proc/$app_pid/stat")
end_ns=$(date +%s%N)

elapsed_ms=$(( (end_ns - start_ns) / 1000000 ))
cpu_ms=$(( (end_ticks - start_ticks) * 1000 / hz ))
echo "scoreboard shown for ${elapsed_ms} ms at 1920x1080 under Xvfb"
awk -v c="$cpu_ms" -v e="$elapsed_ms" 'BEGIN { printf "CPU: %d ms of CPU time, %.2f %% of one core\n", c, 100 * c / e }'
echo "resident memory: VmRSS $(field VmRSS) kB at the end, at most ${rss_max} kB while sampled, VmHWM $(field VmHWM) kB"
echo "threads: $(field Threads)"
if [[ -s "$work/app/stderr.txt" ]]; then
  echo "the program wrote:"
  cat "$work/app/stderr.txt"
fi
