#!/usr/bin/env bash
# Press to pixels on a slow disk, two programs side by side in one run: the step "pontos1=MA" timed
# from its request and from its reply to the home team's points changing on the screen (Xvfb, read
# by bench/display/screen_watch.cpp as soon as the X server reports drawing there), at each screen
# size and each fsync
# delay given ("none": the disk as it is; a number: every fsync that many milliseconds longer,
# bench/slow_fsync.c preloaded, like an SD card). Each round runs every size and delay, and in each
# the two programs one after the other (which goes first alternates by round), so that both share
# the machine's moods; the samples of all rounds are pooled per program.
#   bench/display/slow_disk_to_screen.sh <path/to/quadrimo> <path/to/earlier/quadrimo>
#       [steps per program, size and delay, default 200] [sizes, default "1366x768 1920x1080"]
#       [fsync delays in ms, default "30 none"] [rounds, default 2] [chronometer: still|running]
# With the chronometer running, its second is written too, so steps meet the tick's writes; the
# area watched holds no part of the chronometer either way.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bash "$repo/tools/install-deps.sh" bench
after=$(program_path "${1:-}")
before=$(program_path "${2:?the earlier program is the second argument}")
steps=${3:-200}
sizes=${4:-1366x768 1920x1080}
delays=${5:-30 none}
rounds=${6:-2}
chronometer=${7:-still}
enter_netns "$@"

config='[INFO]\r\nCRONOMETRO=parado\r\n'
[[ "$chronometer" == still ]] || config=''
per_round=$(( (steps + rounds - 1) / rounds ))
bench_screen_watch
bench_slow_fsync_lib


# One program on one size and delay: started fresh (CONFIG.ini as above), claimed, $per_round
# steps appended to its samples, its flushes counted, ended.
run() {
  local name=$1 binary=$2 size=$3 delay=$4 key="$3-$4-$1"
  rm -rf "$work/app"
  bench_fsync_delay_ms=""
  [[ "$delay" == none ]] || bench_fsync_delay_ms=$delay
  bench_claimed_shown "$binary" "$config"
  sleep 2
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  # shellcheck disable=SC2046  # the area is four numbers
  "$work/screen_watch" steps "$per_round" $(bench_home_area "$size") >>"$work/samples-$key.txt" 2>>"$work/watch-$key.txt"
  echo "$load" >>"$work/load-$key.txt"
  [[ "$delay" == none ]] || wc -l <"$work/fsync.log" >>"$work/fsyncs-$key.txt"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  printf '  round %s, %s, fsync delay %s: %-6s %s steps (load average %s)\n' "$round" "$size" "$delay" "$name" "$per_round" "$load"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; $(date -u +%H:%M) UTC"
echo "after: $after"
echo "before: $before"
for round in $(seq 1 "$rounds"); do
  for size in $sizes; do
    start_xvfb "$size"
    xvfb_pid=${started_pids[-1]}
    for delay in $delays; do
      if (( round % 2 )); then
        run after "$after" "$size" "$delay"; run before "$before" "$size" "$delay"
      else
        run before "$before" "$size" "$delay"; run after "$after" "$size" "$delay"
      fi
    done
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%H:%M) UTC"

echo
echo "ms; reply -> screen is negative when the screen changed before the reply came (chronometer $chronometer)"
for size in $sizes; do
  for delay in $delays; do
    echo "$size, fsync delay $delay:"
    for name in after before; do
      f="$work/samples-$size-$delay-$name.txt"
      echo "  $name (load average $(tr '\n' ' ' <"$work/load-$size-$delay-$name.txt" | sed 's/ $//'))"
      echo "    request -> screen: $(awk '{print $2}' "$f" | bench_percentiles)"
      echo "    reply -> screen:   $(awk '{print $1}' "$f" | bench_percentiles)"
      echo "    request -> reply:  $(awk '{print $3}' "$f" | bench_percentiles)"
      echo "    $(bench_watch_counts "$work/watch-$size-$delay-$name.txt")$(awk '$4 == "r" { v = v " " $2 } END { if (v != "") printf " (request -> screen of those:%s)", v }' "$f")"
      if [[ "$delay" != none ]]; then
        calls=$(awk '{ s += $1 } END { print s }' "$work/fsyncs-$size-$delay-$name.txt")
        echo "    flushes counted by the interposer: $calls for $(wc -l <"$f") steps"
      fi
    done
    a="$work/samples-$size-$delay-after.txt" b="$work/samples-$size-$delay-before.txt"
    awk -v a50="$(bench_quantile 0.5 2 "$a")" -v b50="$(bench_quantile 0.5 2 "$b")" \
        -v a99="$(bench_quantile 0.99 2 "$a")" -v b99="$(bench_quantile 0.99 2 "$b")" 'BEGIN {
      printf "  request -> screen, after / before: p50 %.3f, p99 %.3f (goal with a slow disk: after p99 <= 16.7 ms, now %.1f)\n",
        a50 / b50, a99 / b99, a99 }'
  done
done
