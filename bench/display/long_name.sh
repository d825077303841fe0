#!/usr/bin/env bash
# A pasted name of N characters (default 100000) sent as the home team's name in a form body, then
# the step to screen of "pontos1=MA" (as step_to_screen.sh measures it) and the program's resident
# memory, peak and current, read from /proc. Under Xvfb 1920x1080.
#   bench/display/long_name.sh [path/to/quadrimo] [characters] [steps, default 20]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
length=${2:-100000}
steps=${3:-20}

bench_claimed_still_scoreboard
sleep 1
memory() { awk '/^VmHWM|^VmRSS/ {printf "%s %s kB  ", $1, $2}' "/proc/$app_pid/status"; echo; }
echo "before the name: $(memory)"

body="nome-casa=$(head -c "$length" /dev/zero | tr '\0' 'A')"
start=$(date +%s%N)
exec 9<>/dev/tcp/127.0.0.1/1022
printf 'POST / HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s' \
  "${#body}" "$body" >&9
IFS= read -r -t 30 status <&9 || true
timeout 5 cat <&9 >/dev/null || true
exec 9<&-
echo "name of $length characters: \"${status%$'\r'}\" after $(( ($(date +%s%N) - start) / 1000000 )) ms"

"$work/screen_watch" steps "$steps" 0 120 680 720 >"$work/samples.txt"
echo "step to screen after it, over $steps steps (ms):"
echo "  reply -> screen:   $(awk '{print $1}' "$work/samples.txt" | bench_percentiles)"
echo "after the steps: $(memory)"
kill -TERM "$app_pid"
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && echo "SIGTERM did not end the program within 5 s" || echo "SIGTERM ended the program"
