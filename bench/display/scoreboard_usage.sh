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
repo=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$repo/build/quadrimo}")
seconds=${2:-30}
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }

if [[ "${QUADRIMO_IN_NETNS:-}" != 1 ]]; then
  exec unshare -n env QUADRIMO_IN_NETNS=1 bash "$0" "$program" "$seconds"
fi
ip link set lo up

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and reports it.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 display <"$work/displayfd"
[[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }

cp "$program" "$work/quadrimo"
DISPLAY=":$display" ${QUADRIMO_EMULATOR:-} "$work/quadrimo" >"$work/stderr.txt" 2>&1 &
app=$!
pids+=("$app")

claimed=0
for _ in $(seq 1 50); do
  if { exec 3<>/dev/tcp/127.0.0.1/1022; } 2>/dev/null; then
    printf 'GET /?iniciar=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    timeout 5 cat <&3 >/dev/null || true
    exec 3<&-
    claimed=1
    break
  fi
  sleep 0.1
done
[[ $claimed == 1 ]] || { echo "the control server did not answer" >&2; exit 1; }
sleep 2  # the switch and the first frames of the scoreboard

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$app/status"; }
hz=$(getconf CLK_TCK)

start_ticks=$(ticks)
start_ns=$(date +%s%N)
rss_max=0
for _ in $(seq 1 "$seconds"); do
  sleep 1
  rss=$(field VmRSS)
  (( rss > rss_max )) && rss_max=$rss
done
end_ticks=$(ticks)
end_ns=$(date +%s%N)

elapsed_ms=$(( (end_ns - start_ns) / 1000000 ))
cpu_ms=$(( (end_ticks - start_ticks) * 1000 / hz ))
echo "scoreboard shown for ${elapsed_ms} ms at 1920x1080 under Xvfb"
awk -v c="$cpu_ms" -v e="$elapsed_ms" 'BEGIN { printf "CPU: %d ms of CPU time, %.2f %% of one core\n", c, 100 * c / e }'
echo "resident memory: VmRSS $(field VmRSS) kB at the end, at most ${rss_max} kB while sampled, VmHWM $(field VmHWM) kB"
echo "threads: $(field Threads)"
if [[ -s "$work/stderr.txt" ]]; then
  echo "the program wrote:"
  cat "$work/stderr.txt"
fi
