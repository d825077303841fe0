#!/usr/bin/env bash
# The program's counter step against its bare peer, side by side in one run: "pontos1=MA" after
# the claim, a new loopback connection per step, timed from the connection's start to the reply's
# end, sent to the real program (a copy under Xvfb 1920x1080, chronometer still) and to
# bench/control/durable_peer.cpp (a single-threaded epoll server that makes the same durable write
# of CONFIG.ini, of the same size, and replies 200) in turn, sample by sample. To tell where the
# difference goes, more take their turn in the same samples: the program's step that writes and
# changes nothing on the screen ("nome-casa=LOCAL", the name it has: no redraw), and three more
# peers, each adding what the program does: the checks and the read of CONFIG.ini before the write
# (read-back), the write on a second thread and the reply handed back (writer thread), and both.
# Each round also runs the
# older yardstick without the network, bench_durable_write (its bare loop with the folder's fsync),
# in the same folder. Prints each round's p50s, the ratio program / bare peer, and the median of
# the rounds' ratios.
#   bench/control/step_vs_peer.sh [path/to/quadrimo] [samples per round, default 1000]
#       [path/to/bench_durable_write, default build-ci's; "none" to leave it out] [rounds, default 3]
#       [fsync delay in ms for the servers, default none]
# Every folder written is under $TMPDIR (/tmp): set it to the disk to measure.
# QUADRIMO_BENCH_UI_NICE=<n> runs every round twice, the second time with the program's screen
# thread (its main thread) at that nice value, to see how much of the step is the redraw taking
# the cores from the write.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
samples=${2:-1000}
yardstick=${3:-$repo/build-ci/bench_durable_write}
[[ "$yardstick" == none ]] || yardstick=$(realpath "$yardstick")
rounds=${4:-3}
bench_fsync_delay_ms=${5:-}

bench_program_and_peer
bench_start_peer read-back 8023 --read-back
bench_start_peer writer-thread 8024 --writer-thread
bench_start_peer both 8025 --read-back --writer-thread
names=(program "same name" bare read-back writer-thread both)

echo "folder $work ($(stat -f -c %T "$work")), CONFIG.ini $(wc -c <"$work/app/CONFIG.ini") bytes, fsync delay ${bench_fsync_delay_ms:-none}"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; $(date -u +%H:%M) UTC"
median_of() { awk -v c="$1" '{ print $c }' "$2" | bench_median; }
ratios=() loop_ratios=()
ui_nice=${QUADRIMO_BENCH_UI_NICE:-}
passes=("as it is")
[[ -z "$ui_nice" ]] || passes+=("screen thread at nice $ui_nice")
niced_ratios=()
for round in $(seq 1 "$rounds"); do
 for pass in "${passes[@]}"; do
  if [[ "$pass" == "as it is" ]]; then renice -n 0 -p "$app_pid" >/dev/null; else renice -n "$ui_nice" -p "$app_pid" >/dev/null; fi
  out_file="$work/samples-$round-${pass// /-}.txt"
  "$work/durable_peer" compare "$samples" 600 1022 1022:nome-casa=LOCAL 8022 8023 8024 8025 >"$out_file"
  echo "round $round, $pass (load average $(cut -d' ' -f1-3 /proc/loadavg)), $(wc -l <"$out_file") samples each, in microseconds:"
  p50=()
  for column in 1 2 3 4 5 6; do
    p50+=("$(median_of "$column" "$out_file")")
    printf '  %-14s %s\n' "${names[column - 1]}" "$(awk -v c="$column" '{ print $c }' "$out_file" | bench_percentiles)"
  done
  ratio=$(awk -v a="${p50[0]}" -v b="${p50[2]}" 'BEGIN { printf "%.3f", a / b }')
  if [[ "$pass" == "as it is" ]]; then ratios+=("$ratio"); else niced_ratios+=("$ratio"); fi
  awk -v p="${p50[0]}" -v n="${p50[1]}" -v b="${p50[2]}" -v r="${p50[3]}" -v t="${p50[4]}" -v both="${p50[5]}" 'BEGIN {
    printf "  p50 program / bare peer = %.3f (the same name: %.3f)\n", p / b, n / b
    printf "  over the bare peer at p50: read-back %+.0f us, writer thread %+.0f us, both %+.0f us; the program without a redraw %+.0f us, with it %+.0f us\n",
      r - b, t - b, both - b, n - b, p - b }'
  if [[ "$yardstick" != none && "$pass" == "as it is" ]]; then
    out=$(cd "$work" && "$yardstick" "$work" "$samples")
    grep -E '^(step|bare|write|request)' <<<"$out" | sed 's/^/  bench_durable_write: /'
    loop=$(sed -n 's/^bare loop: write, fsync, rename, fsync folder *p50 *\([0-9.]*\) us.*/\1/p' <<<"$out")
    loop_ratios+=("$(awk -v a="${p50[0]}" -v b="$loop" 'BEGIN { printf "%.3f", a / b }')")
    echo "  p50 program step / bare loop with the folder's fsync (no network) = ${loop_ratios[-1]}"
  fi
 done
done
renice -n 0 -p "$app_pid" >/dev/null

# What a step costs the processor, with and without a redraw: the screen thread's, the whole
# program's and the X server's time (user + system, in clock ticks of /proc) over the same number
# of steps of each kind, one kind after the other.
hz=$(getconf CLK_TCK)
cpu_steps=$(( samples > 200 ? samples : 200 ))
for query in pontos1=MA nome-casa=LOCAL; do
  ui0=$(bench_ticks "/proc/$app_pid/task/$app_pid/stat") all0=$(bench_ticks "/proc/$app_pid/stat") x0=$(bench_ticks "/proc/$xvfb_pid/stat")
  start_ns=$(date +%s%N)
  "$work/durable_peer" compare "$cpu_steps" 300 "1022:$query" >"$work/cpu-$query.txt"
  wall_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
  ui1=$(bench_ticks "/proc/$app_pid/task/$app_pid/stat") all1=$(bench_ticks "/proc/$app_pid/stat") x1=$(bench_ticks "/proc/$xvfb_pid/stat")
  awk -v q="$query" -v n="$cpu_steps" -v hz="$hz" -v ui=$((ui1 - ui0)) -v all=$((all1 - all0)) -v x=$((x1 - x0)) -v w="$wall_ms" 'BEGIN {
    printf "processor per \"%s\" step over %d steps (%d ms): screen thread %.2f ms, whole program %.2f ms, X server %.2f ms\n",
      q, n, w, 1000 * ui / hz / n, 1000 * all / hz / n, 1000 * x / hz / n }'
done
steps_made=$(sed -n 's/^PONTOS1=\([0-9]*\)\r*$/\1/p' "$work/app/CONFIG.ini")
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%H:%M) UTC"
echo "program's CONFIG.ini holds PONTOS1=$steps_made ($(( $(cat "$work"/samples-*.txt "$work/cpu-pontos1=MA.txt" | wc -l) + 1 )) \"pontos1=MA\" steps sent)"
echo "p50 program / bare peer, median of $rounds rounds: $(echo "${ratios[*]}" | bench_median) (rounds: ${ratios[*]}; goal <= 1.1)"
[[ -z "$ui_nice" ]] ||
  echo "the same with the screen thread at nice $ui_nice: $(echo "${niced_ratios[*]}" | bench_median) (rounds: ${niced_ratios[*]})"
[[ "$yardstick" == none ]] ||
  echo "p50 program / bare loop with the folder's fsync, median: $(echo "${loop_ratios[*]}" | bench_median) (rounds: ${loop_ratios[*]})"
