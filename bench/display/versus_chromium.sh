#!/usr/bin/env bash
# Display cost side by side: the program showing the scoreboard under Xvfb at 1920x1080, and the
# same scoreboard as a web page (replica.html, ticking and scrolling every 500 ms) in headless
# Chromium at the same size. CPU share of one core and peak memory of each, over the same window.
#   bench/display/versus_chromium.sh [path/to/quadrimo] [seconds, default 60]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
bench_begin "$@"
seconds=${2:-60}

start_xvfb 1920x1080
bench_claimed
sleep 3  # the switch and the first frames of the scoreboard
echo "quadrimo under Xvfb 1920x1080, $seconds s:"
python3 "$here/usage_sampler.py" "$app_pid" "$seconds"
echo "  (VmHWM of the program: $(awk '$1 == "VmHWM:" {print $2, $3}' /proc/$app_pid/status))"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true

chromium --headless=new --no-sandbox --disable-gpu --window-size=1920,1080 --hide-scrollbars \
  --user-data-dir="$work/chromium-profile" --remote-debugging-port=0 --no-first-run \
  "file://$here/replica.html" >"$work/chromium.log" 2>&1 &
browser=$!
started_pids+=("$browser")
sleep 5  # start-up and the first frames
echo "chromium --headless=new replica.html at 1920x1080, $seconds s:"
python3 "$here/usage_sampler.py" "$browser" "$seconds"
kill "$browser"; wait "$browser" 2>/dev/null || true
