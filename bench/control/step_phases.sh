#!/usr/bin/env bash
# Where the counter step's time goes, against the bare peer: the steps of step_vs_peer.sh (the
# program's "pontos1=MA", its "nome-casa=LOCAL" that writes and changes nothing on the screen, and
# the read-back and writer-thread peers' and the bare peer's, in turn, a new loopback connection
# each), recorded system-wide by `perf trace`
# and cut at the same system calls in every server by bench/control/step_phases.py. perf trace adds a few
# microseconds to every system call, to both servers alike; the phases, not the totals, are the
# figures.
#   bench/control/step_phases.sh [path/to/quadrimo] [samples, default 300] [fsync delay in ms, default none]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
samples=${2:-300}
bench_fsync_delay_ms=${3:-}
command -v perf >/dev/null || { echo "perf is needed (linux-perf)" >&2; exit 1; }

bench_program_and_peer
bench_start_peer read-back 8023 --read-back
read_back_pid=$last_peer_pid
bench_start_peer writer-thread 8024 --writer-thread
writer_thread_pid=$last_peer_pid
targets=(1022 1022:nome-casa=LOCAL 8023 8024 "$peer_port")
"$work/durable_peer" compare 50 60 "${targets[@]}" >/dev/null  # all warm
echo "load average $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%H:%M) UTC; fsync delay ${bench_fsync_delay_ms:-none}"
perf trace -a -T -m 4096 -o "$work/trace.txt" 2>"$work/perf.err" &
tracer=$!
started_pids+=("$tracer")
sleep 1
"$work/durable_peer" compare "$samples" 300 "${targets[@]}" >"$work/pairs.txt" &
client=$!
wait "$client"
kill -INT "$tracer"
wait "$tracer" 2>/dev/null || true
grep -i lost "$work/perf.err" "$work/trace.txt" | head -3 || true
echo "the same steps as the client timed them, under perf trace, p50 (us): program $(awk '{print $1}' "$work/pairs.txt" | bench_median), the same name $(awk '{print $2}' "$work/pairs.txt" | bench_median), read-back peer $(awk '{print $3}' "$work/pairs.txt" | bench_median), writer-thread peer $(awk '{print $4}' "$work/pairs.txt" | bench_median), bare peer $(awk '{print $5}' "$work/pairs.txt" | bench_median)"
# QUADRIMO_BENCH_TRACE_TO=<file> keeps the trace for a closer look.
[[ -z "${QUADRIMO_BENCH_TRACE_TO:-}" ]] || cp "$work/trace.txt" "$QUADRIMO_BENCH_TRACE_TO"
tids=$(ls "/proc/$app_pid/task" | paste -sd,)
python3 "$repo/bench/control/step_phases.py" "$work/trace.txt" "$client" "program=$tids" "same-name=$tids" \
  "read-back=$read_back_pid" "writer-thread=$(ls "/proc/$writer_thread_pid/task" | paste -sd,)" "bare=$peer_pid"
