#!/usr/bin/env bash
# The program's counter step against its bare peer, side by side in one run: "pontos1=MA" after
# the claim, a new loopback connection per step, timed from the connection's start to the reply's
# end, sent to the real program (a copy under Xvfb, chronometer still) and to
# bench/control/durable_peer.cpp (a single-threaded epoll server that makes the same durable write
# of CONFIG.ini, of the same size, and replies 200) in turn, sample by sample. Each round also runs
# the older yardstick without the network, bench_durable_write (its bare loop with the folder's
# fsync, and its in-process server's step), in the same folder. Prints each round's p50s and the
# ratio program / peer, and the median of the rounds' ratios.
#   bench/control/step_vs_peer.sh [path/to/quadrimo] [samples per round, default 1000]
#       [path/to/bench_durable_write, default build-ci's; "none" to leave it out] [rounds, default 3]
#       [fsync delay in ms for both servers, default none]
# Both servers' folders (and bench_durable_write's) are under $TMPDIR (/tmp): set it to the disk
# to measure.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
samples=${2:-1000}
yardstick=${3:-$repo/build-ci/bench_durable_write}
[[ "$yardstick" == none ]] || yardstick=$(realpath "$yardstick")
rounds=${4:-3}
bench_fsync_delay_ms=${5:-}

g++ -std=c++20 -O2 -o "$work/durable_peer" "$repo/bench/control/durable_peer.cpp"
start_xvfb 1920x1080
bench_claimed '[INFO]\r\nCRONOMETRO=parado\r\n'
sleep 2
# The peer writes what the program's CONFIG.ini holds after a first step: the same size.
[[ $(http_get pontos1=MA) == 200 ]] || { echo "the first step was refused" >&2; exit 1; }
mkdir -p "$work/peer"
cp "$work/app/CONFIG.ini" "$work/peer/CONFIG.ini"
peer_port=8022
if [[ -n "$bench_fsync_delay_ms" ]]; then
  LD_PRELOAD="$work/slow_fsync.so" QUADRIMO_BENCH_FSYNC_DELAY_MS="$bench_fsync_delay_ms" \
    "$work/durable_peer" serve "$work/peer" "$peer_port" 3600 &
else
  "$work/durable_peer" serve "$work/peer" "$peer_port" 3600 &
fi
started_pids+=($!)
for _ in $(seq 1 100); do { exec 9<>/dev/tcp/127.0.0.1/$peer_port; } 2>/dev/null && { exec 9<&-; break; }; sleep 0.05; done

echo "folder $work ($(stat -f -c %T "$work")), CONFIG.ini $(wc -c <"$work/app/CONFIG.ini") bytes, fsync delay ${bench_fsync_delay_ms:-none}"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; $(date -u +%H:%M) UTC"
median_of() { awk -v c="$1" '{ print $c }' "$2" | bench_median; }
ratios=() loop_ratios=()
for round in $(seq 1 "$rounds"); do
  "$work/durable_peer" compare 1022 "$peer_port" "$samples" 600 >"$work/pairs-$round.txt"
  program_p50=$(median_of 1 "$work/pairs-$round.txt")
  peer_p50=$(median_of 2 "$work/pairs-$round.txt")
  ratio=$(awk -v a="$program_p50" -v b="$peer_p50" 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$ratio")
  echo "round $round (load average $(cut -d' ' -f1-3 /proc/loadavg)), $(wc -l <"$work/pairs-$round.txt") pairs:"
  echo "  program step (us): $(awk '{print $1}' "$work/pairs-$round.txt" | bench_percentiles)"
  echo "  bare peer    (us): $(awk '{print $2}' "$work/pairs-$round.txt" | bench_percentiles)"
  echo "  p50 program / peer = $ratio"
  if [[ "$yardstick" != none ]]; then
    out=$(cd "$work" && "$yardstick" "$work" "$samples")
    grep -E '^(step|bare|write|request)' <<<"$out" | sed 's/^/  durable_write: /'
    loop=$(sed -n 's/^bare loop: write, fsync, rename, fsync folder *p50 *\([0-9.]*\) us.*/\1/p' <<<"$out")
    loop_ratios+=("$(awk -v a="$program_p50" -v b="$loop" 'BEGIN { printf "%.3f", a / b }')")
    echo "  p50 program step / bare loop with the folder's fsync (no network) = ${loop_ratios[-1]}"
  fi
done
steps_made=$(sed -n 's/^PONTOS1=\([0-9]*\)\r*$/\1/p' "$work/app/CONFIG.ini")
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%H:%M) UTC"
echo "program's CONFIG.ini holds PONTOS1=$steps_made ($(( $(cat "$work"/pairs-*.txt | wc -l) + 1 )) steps sent)"
echo "p50 program / peer, median of $rounds rounds: $(echo "${ratios[*]}" | bench_median) (rounds: ${ratios[*]}; goal <= 1.1)"
[[ "$yardstick" == none ]] ||
  echo "p50 program / bare loop with the folder's fsync, median: $(echo "${loop_ratios[*]}" | bench_median) (rounds: ${loop_ratios[*]})"
