#!/usr/bin/env bash
# Start-up: from exec to the control port answering, and from exec to the first frame drawn (the
# start screen's navy corner read straight from the X server), over 20 runs under Xvfb 1920x1080.
# With a second program (an earlier build), both are started in turn, five runs at a time, in the
# same run of the script.
#   bench/display/startup.sh [path/to/quadrimo] [runs, default 20] [path/to/earlier/quadrimo]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
bench_begin "$@"
runs=${2:-20}
before=""
[[ -z "${3:-}" ]] || before=$(program_path "$3")

g++ -std=c++20 -O2 -o "$work/screen_watch" "$here/screen_watch.cpp" -lX11 -lXext -lXdamage
start_xvfb 1920x1080
install_copy "$program" "$work/after"
[[ -z "$before" ]] || install_copy "$before" "$work/before"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
done_runs=0
while (( done_runs < runs )); do
  n=$(( runs - done_runs < 5 ? runs - done_runs : 5 ))
  "$work/screen_watch" startup "$work/after/quadrimo" "$n" >>"$work/after.txt" 2>>"$work/stderr.txt"
  [[ -z "$before" ]] || "$work/screen_watch" startup "$work/before/quadrimo" "$n" >>"$work/before.txt" 2>>"$work/stderr.txt"
  done_runs=$(( done_runs + n ))
done
report() {
  echo "$1 ($runs runs under Xvfb 1920x1080, ms from exec):"
  echo "  port answers:      $(awk '{print $1}' "$2" | bench_percentiles)"
  echo "  first frame drawn: $(awk '{print $2}' "$2" | bench_percentiles)"
}
report "start-up" "$work/after.txt"
[[ -z "$before" ]] || report "earlier build" "$work/before.txt"
echo "goal: port answers p50 < 100 ms"
