#!/usr/bin/env bash
# The controller's presses with no viewer on the view port and with a thousand of them on its feed
# (half reading every event, half never reading; bench/control/feed_viewers.cpp holds them and
# opens again any that the scoreboard drops), side by side in one run: each round starts a fresh
# copy of the program for each case, the order alternating by round, and times "pontos1=MA" from
# its request to its reply and to the home team's points changing on the television (Xvfb, through
# bench/display/screen_watch.cpp), while the program's resident memory is sampled every half second.
# Goals: reply p99 with the viewers within 1.1 x of none; press to pixels p99 <= 16.7 ms with them;
# at most 20 MB more resident memory with them.
#   bench/control/viewers.sh [path/to/quadrimo] [presses per case and round, default 100]
#                            [rounds, default 4] [viewers, default 1000] [path/to/earlier/quadrimo]
# With an earlier program, each round runs both cases of both programs (which program goes first
# alternates too), and the script ends with the two set side by side.
# With QUADRIMO_BENCH_PERF=1, perf records the program (call graphs) during the first round's
# presses with viewers, and the script ends with where its processor time went, by thread and by
# function.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bench_begin "$@"
presses=${2:-100}
rounds=${3:-4}
viewers=${4:-1000}
names=(this)
binaries=("$program")
if [[ -n "${5:-}" ]]; then
  names+=(earlier)
  binaries+=("$(program_path "$5")")
fi
size=1920x1080

g++ -std=c++20 -O2 -o "$work/feed_viewers" "$repo/bench/control/feed_viewers.cpp"
bench_screen_watch
start_xvfb "$size"
xvfb_pid=${started_pids[-1]}
hz=$(getconf CLK_TCK)

# "<program> <its screen thread> <viewers> <X server>": processor ticks so far (the viewers' 0 when
# none run).
cpu_now() {
  echo "$(bench_ticks "/proc/$app_pid/stat") $(bench_ticks "/proc/$app_pid/task/$app_pid/stat")" \
    "$([[ -n "$1" ]] && bench_ticks "/proc/$1/stat" || echo 0) $(bench_ticks "/proc/$xvfb_pid/stat")"
}
# Bytes waiting in the kernel's socket queues of the view port's connections, both ends: what the
# never-reading viewers are sent is held there before the program holds any of it.
queued_for_viewers() {
  ss -tmnH '( sport = :1023 or dport = :1023 )' | grep -o 'skmem:([^)]*)' |
    awk -F'[(,)]' '{ for (i = 2; i < NF; i++) if ($i ~ /^r[0-9]/ || $i ~ /^w[0-9]/) s += substr($i, 2) } END { printf "%.1f\n", s / 1e6 }'
}

# One case of one round: the program numbered $1 in $names started fresh with the chronometer
# still, claimed, with $2 viewers held open (none for 0), then $presses presses timed; its resident
# memory every half second meanwhile.
run_case() {
  local name=${names[$1]} n=$2 key="${names[$1]}-$2" viewers_pid="" sampler
  rm -rf "$work/app"
  bench_claimed_shown "${binaries[$1]}" '[INFO]\r\nCRONOMETRO=parado\r\n'
  sleep 2
  bench_rss_kb "$app_pid" >>"$work/rss-start-$key.txt"
  if (( n > 0 )); then
    "$work/feed_viewers" $((n / 2)) $((n - n / 2)) >"$work/viewers-out.txt" 2>"$work/viewers-err.txt" &
    viewers_pid=$!
    local _
    for _ in $(seq 1 300); do
      grep -qs "^ready" "$work/viewers-out.txt" && break
      kill -0 "$viewers_pid" 2>/dev/null || { echo "the viewers ended: $(cat "$work/viewers-err.txt")" >&2; exit 1; }
      sleep 0.1
    done
    grep -q '^ready' "$work/viewers-out.txt" || { echo "the viewers never all had the game" >&2; exit 1; }
    sleep 1
  fi
  ( while kill -0 "$app_pid" 2>/dev/null; do bench_rss_kb "$app_pid"; sleep 0.5; done ) >"$work/rss-now.txt" 2>/dev/null &
  sampler=$!
  local load cpu_before wall_before
  load=$(cut -d' ' -f1 /proc/loadavg)
  local perf_pid=""
  if [[ -n "${QUADRIMO_BENCH_PERF:-}" && -n "$viewers_pid" && ! -f "$work/perf.data" ]]; then
    perf record -q -F 999 -g -p "$app_pid" -o "$work/perf.data" >/dev/null 2>&1 &
    perf_pid=$!
    echo "$app_pid" >"$work/perf-app.txt"
  fi
  cpu_before=$(cpu_now "$viewers_pid")
  wall_before=$(date +%s%N)
  # shellcheck disable=SC2046  # the area is four numbers
  "$work/screen_watch" steps "$presses" $(bench_home_area "$size") >>"$work/steps-$key.txt" 2>>"$work/watch-$key.txt"
  echo "$cpu_before $(cpu_now "$viewers_pid") $(( ($(date +%s%N) - wall_before) / 1000000 ))" >>"$work/cpu-$key.txt"
  [[ -z "$viewers_pid" ]] || queued_for_viewers >>"$work/queued-$key.txt"
  if [[ -n "$perf_pid" ]]; then kill -INT "$perf_pid"; wait "$perf_pid" 2>/dev/null || true; fi
  kill "$sampler"; wait "$sampler" 2>/dev/null || true
  bench_rss_kb "$app_pid" | tee -a "$work/rss-end-$key.txt" >>"$work/rss-now.txt"
  sort -g "$work/rss-now.txt" | tail -1 >>"$work/rss-peak-$key.txt"
  awk '$1 == "VmHWM:" { print $2 }' "/proc/$app_pid/status" >>"$work/hwm-$key.txt"
  if [[ -n "$viewers_pid" ]]; then
    kill "$viewers_pid"; wait "$viewers_pid" 2>/dev/null || true
    echo "    round $round: $(grep -v '^ready' "$work/viewers-out.txt")" >>"$work/viewers-$key.txt"
  fi
  echo "$load" >>"$work/load-$key.txt"
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  printf '  round %s, %-7s %4s viewers: %s presses (load average %s, resident memory %s kB at the end)\n' \
    "$round" "$name," "$n" "$presses" "$load" "$(tail -1 "$work/rss-end-$key.txt")"
}

echo "machine: $(nproc) cores; $(bench_load) at the start"
for round in $(seq 1 "$rounds"); do
  order=$(seq 0 $((${#names[@]} - 1)))
  (( round % 2 )) || order=$(tac <<<"$order")
  for i in $order; do
    if (( round % 2 )); then run_case "$i" 0; run_case "$i" "$viewers"; else run_case "$i" "$viewers"; run_case "$i" 0; fi
  done
done
echo "$(bench_load) at the end"

echo
echo "ms, $((presses * rounds)) presses per case over $rounds rounds; $size; chronometer still"
for name in "${names[@]}"; do
for n in 0 "$viewers"; do
  key="$name-$n"
  f="$work/steps-$key.txt"
  echo "$name, $n viewers ($([[ $name == this ]] && echo "$program" || echo "${binaries[1]}"); load average per round: $(tr '\n' ' ' <"$work/load-$key.txt" | sed 's/ $//'))"
  echo "  request -> reply:  $(awk '{print $3}' "$f" | bench_percentiles)"
  echo "  request -> screen: $(awk '{print $2}' "$f" | bench_percentiles)"
  echo "  reply -> screen:   $(awk '{print $1}' "$f" | bench_percentiles)"
  echo "  $(bench_watch_counts "$work/watch-$key.txt")"
  echo "  resident memory (kB) per round: before the viewers $(tr '\n' ' ' <"$work/rss-start-$key.txt"); at the end" \
    "$(tr '\n' ' ' <"$work/rss-end-$key.txt"); peak sampled $(tr '\n' ' ' <"$work/rss-peak-$key.txt"); VmHWM $(tr '\n' ' ' <"$work/hwm-$key.txt")"
  # Events published meanwhile: one a press and one a second (the chronometer's, shown even still).
  awk -v hz="$hz" -v presses="$presses" '{ p += $5 - $1; u += $6 - $2; v += $7 - $3; x += $8 - $4; ms += $9; e += presses + $9 / 1000 }
    END { printf "  processor while pressing, %% of one core: program %.1f (its screen thread %.1f), viewers %.1f, X server %.1f; the program %.2f ms an event published (%d events)\n",
      100000 * p / hz / ms, 100000 * u / hz / ms, 100000 * v / hz / ms, 100000 * x / hz / ms, 1000 * p / hz / e, e }' "$work/cpu-$key.txt"
  [[ ! -f "$work/viewers-$key.txt" ]] || cat "$work/viewers-$key.txt"
  [[ ! -f "$work/queued-$key.txt" ]] ||
    echo "  MB waiting in the kernel's socket queues of the view port at the end of each round: $(tr '\n' ' ' <"$work/queued-$key.txt")"
done
none="$work/steps-$name-0.txt" many="$work/steps-$name-$viewers.txt"
awk -v n50="$(bench_quantile 0.5 3 "$none")" -v m50="$(bench_quantile 0.5 3 "$many")" \
    -v n99="$(bench_quantile 0.99 3 "$none")" -v m99="$(bench_quantile 0.99 3 "$many")" \
    -v s99="$(bench_quantile 0.99 2 "$many")" -v ns99="$(bench_quantile 0.99 2 "$none")" \
    -v rn="$(bench_median <"$work/rss-end-$name-0.txt")" -v rm="$(bench_median <"$work/rss-end-$name-$viewers.txt")" \
    -v pn="$(bench_median <"$work/rss-peak-$name-0.txt")" -v pm="$(bench_median <"$work/rss-peak-$name-$viewers.txt")" \
    -v v="$viewers" -v who="$name" 'BEGIN {
  printf "%s, goal: reply p99 with %d viewers within 1.1 x of none: %s (p99 %.1f against %.1f ms, %.2f x; p50 %.1f against %.1f ms, %.2f x)\n",
    who, v, m99 <= 1.1 * n99 ? "met" : "missed", m99, n99, m99 / n99, m50, n50, m50 / n50
  printf "%s, goal: press (request) to pixels p99 <= 16.7 ms with %d viewers: %s (%.1f ms; none: %.1f ms)\n",
    who, v, s99 <= 16.7 ? "met" : "missed", s99, ns99
  printf "%s, goal: at most 20 MB more resident memory with %d viewers: %s (median of the rounds at the end %.1f against %.1f MB, +%.1f MB; peak sampled %.1f against %.1f MB, +%.1f MB)\n",
    who, v, (rm - rn <= 20 * 1024 && pm - pn <= 20 * 1024) ? "met" : "missed", rm / 1024, rn / 1024, (rm - rn) / 1024, pm / 1024, pn / 1024, (pm - pn) / 1024 }'
done
if (( ${#names[@]} > 1 )); then
  a="$work/steps-this-$viewers.txt" b="$work/steps-earlier-$viewers.txt"
  awk -v a50="$(bench_quantile 0.5 2 "$a")" -v b50="$(bench_quantile 0.5 2 "$b")" \
      -v a99="$(bench_quantile 0.99 2 "$a")" -v b99="$(bench_quantile 0.99 2 "$b")" \
      -v r50="$(bench_quantile 0.5 3 "$a")" -v q50="$(bench_quantile 0.5 3 "$b")" \
      -v r99="$(bench_quantile 0.99 3 "$a")" -v q99="$(bench_quantile 0.99 3 "$b")" -v v="$viewers" 'BEGIN {
    printf "with %d viewers, this / earlier: request -> screen p50 %.1f / %.1f ms, p99 %.1f / %.1f ms; request -> reply p50 %.1f / %.1f ms, p99 %.1f / %.1f ms\n",
      v, a50, b50, a99, b99, r50, q50, r99, q99 }'
fi
if [[ -f "$work/perf.data" ]]; then
  echo
  echo "perf, this program during round 1's presses with $viewers viewers: by thread (the screen's is the main one, $(cat "$work/perf-app.txt"))"
  perf report -i "$work/perf.data" --no-children --sort pid --stdio -g none 2>/dev/null | grep -v '^#' | grep . | head -8
  echo "by function, self time:"
  perf report -i "$work/perf.data" --no-children --sort sym --stdio -g none 2>/dev/null | grep -v '^#' | grep . | head -25
fi
