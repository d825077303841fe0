#!/usr/bin/env bash
# Start-up: from exec to the control port answering, and from exec to the first frame drawn (the
# start screen's navy corner read straight from the X server), over 20 runs under Xvfb 1920x1080.
#   bench/display/startup.sh [path/to/quadrimo] [runs, default 20]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
bash "$repo/tools/install-deps.sh" bench
program=$(bench_program "${1:-}")
runs=${2:-20}
bench_enter_netns "$@"

g++ -std=c++20 -O2 -o "$work/screen_watch" "$here/screen_watch.cpp" -lX11 -lXext
bench_xvfb 1920x1080
bench_install "$program"
"$work/screen_watch" startup "$work/app/quadrimo" "$runs" >"$work/samples.txt" 2>"$work/stderr.txt"
echo "start-up over $runs runs under Xvfb 1920x1080 (ms from exec):"
echo "  port answers:      $(awk '{print $1}' "$work/samples.txt" | bench_percentiles)"
echo "  first frame drawn: $(awk '{print $2}' "$work/samples.txt" | bench_percentiles)"
