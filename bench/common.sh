# Shared by the benchmark scripts (sourced): the set-up of tools/lib.sh (a network namespace of
# their own for port 1022, a temporary folder, a private Xvfb, a copy of the program started and
# claimed), and what the benchmarks add: the bench profile's packages, percentiles, and a
# scoreboard that only a step changes.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/lib.sh"

# The start of every benchmark: the bench profile's packages (before the namespace, which has no
# network), the program's path from $1 in $program, then the script again in a network namespace
# of its own.
bench_begin() {
  in_netns || bash "$repo/tools/install-deps.sh" bench
  program=$(program_path "${1:-}")
  enter_netns "$@"
}

# The copy in $work/app, with CONFIG.ini holding $2 when given, and its start. With
# $bench_fsync_delay_ms set (0 included), the copy runs on a slow disk: bench/slow_fsync.c,
# preloaded, adds that many milliseconds to every fsync and the like, and logs each call in
# $work/fsync.log (bench_fsync_calls counts them).
bench_install() {
  install_copy "$1" "$work/app" "${2:-}"
}
bench_start() {
  if [[ -z "${bench_fsync_delay_ms:-}" ]]; then
    start_copy "$work/app"
    return
  fi
  bench_slow_fsync_lib
  rm -f "$work/fsync.log"
  LD_PRELOAD="$work/slow_fsync.so" QUADRIMO_BENCH_FSYNC_DELAY_MS="$bench_fsync_delay_ms" \
    QUADRIMO_BENCH_FSYNC_LOG="$work/fsync.log" start_copy "$work/app"
}

# The slow disk's interposer, built once per run with the system's C compiler.
bench_slow_fsync_lib() {
  [[ -f "$work/slow_fsync.so" ]] ||
    cc -O2 -Wall -Wextra -shared -fPIC -o "$work/slow_fsync.so" "$repo/bench/slow_fsync.c" -ldl
}

# "<calls> (<by kind>)": the flushes the slowed copy made since its start, from the interposer's log.
bench_fsync_calls() {
  [[ -s "$work/fsync.log" ]] || { echo "0"; return; }
  echo "$(wc -l <"$work/fsync.log") ($(cut -d' ' -f1 "$work/fsync.log" | sort | uniq -c | awk '{ s = s (NR > 1 ? ", " : "") $1 " " $2 } END { print s }'))"
}

# $program copied into $work/app (with CONFIG.ini holding $1 when given), started and claimed.
bench_claimed() {
  bench_install "$program" "${1:-}"
  bench_start
  claim_control
}

# Percentiles of a column of numbers: "p50 p90 p99 max".
bench_percentiles() {
  sort -g | awk 'function at(q,  i) { i = int(q * NR + 0.5); if (i < 1) i = 1; if (i > NR) i = NR; return v[i] }
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a"; exit }
      printf "n=%d p50=%.1f p90=%.1f p99=%.1f max=%.1f\n", NR, at(0.5), at(0.9), at(0.99), v[NR] }'
}

# The value at quantile $1 (0.99: the p99, as bench_percentiles takes it) of column $2 of the file $3.
bench_quantile() {
  awk -v c="$2" '{ print $c }' "$3" | sort -g |
    awk -v q="$1" '{ v[NR] = $1 } END { i = int(q * NR + 0.5); if (i < 1) i = 1; if (i > NR) i = NR; print v[i] }'
}

# The median of numbers given on standard input, separated by blanks or lines.
bench_median() {
  tr ' ' '\n' | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The program claimed under Xvfb at the size given (default 1920x1080) with its chronometer
# standing still (a text that does not parse), so that only a step changes the screen, and the X
# watcher that times the change.
bench_claimed_still_scoreboard() {
  bench_screen_watch
  start_xvfb "${1:-1920x1080}"
  bench_claimed '[INFO]\r\nCRONOMETRO=parado\r\n'
}
# How screen_watch found the changes, summed over its reports in the files given (one screen each).
bench_watch_counts() {
  awk -F'[:;]' '{ d += $2; r += $4 } END { printf "screen changes seen through damage reports %d, by the 5 ms safety reads %d", d, r }' "$@"
}
bench_screen_watch() {
  [[ -x "$work/screen_watch" ]] ||
    g++ -std=c++20 -O2 -o "$work/screen_watch" "$repo/bench/display/screen_watch.cpp" -lX11 -lXext -lXdamage
}

# Whether a window is on the X server of $DISPLAY (or of $1), within 5 s.
bench_window_shown() {
  local i
  for i in $(seq 1 50); do
    [[ $(DISPLAY=${1:-$DISPLAY} xwininfo -root -children | sed -n 's/^ *\([0-9]*\) child.*/\1/p') =~ ^[1-9] ]] && return 0
    sleep 0.1
  done
  return 1
}

# The program $1 copied into $work/app (CONFIG.ini holding $2 when given), started, claimed, and
# its window on the X server. A start whose window never reached the X server (seen now and then:
# the port answered, the steps were stored, the screen stayed black) is reported and started again
# rather than timed.
bench_claimed_shown() {
  local tries=1
  bench_install "$1" "${2:-}"
  bench_start
  claim_control
  until bench_window_shown; do
    echo "  a start without a window on the X server after 5 s: $(bench_sdl_driver) (stderr: $(tr '\n' ' ' <"$work/app/stderr.txt"))"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    (( tries++ < 3 )) || { echo "three starts without a window" >&2; exit 1; }
    bench_install "$1" "${2:-}"
    bench_start
    claim_control
  done
}

# The video driver SDL chose in the running copy, asked through gdb when it is there.
bench_sdl_driver() {
  command -v gdb >/dev/null || { echo "driver unknown (no gdb)"; return; }
  echo "SDL video driver $(timeout 30 gdb -p "$app_pid" -batch -ex 'print (char*)SDL_GetCurrentVideoDriver()' 2>/dev/null |
    sed -n 's/^\$1 = .* \(".*"\|0x0\)$/\1/p')"
}

# A follower display of the leader at $3: a copy of the program $1 in the folder $2, started with
# "--follow $3" on the X server $4, its output in $2/stderr.txt and its id in $follower_pid. A
# follower of this machine leaves port 1022 to the leader, so its window on the X server says
# that it runs, not the port; a start without one is reported and started again, as the leader's.
bench_start_follower() {
  local tries=1
  install_copy "$1" "$2"
  until bench_follower_started "$2" "$3" "$4"; do
    echo "  a follower's start without a window on the X server after 5 s (running: $(kill -0 "$follower_pid" 2>/dev/null && echo yes || echo no); stderr: $(tr '\n' ' ' <"$2/stderr.txt"))"
    kill "$follower_pid" 2>/dev/null || true
    wait "$follower_pid" 2>/dev/null || true
    (( tries++ < 3 )) || { echo "three follower starts without a window" >&2; exit 1; }
  done
}
bench_follower_started() {
  DISPLAY=$3 ${QUADRIMO_EMULATOR:-} "$1/quadrimo" --follow "$2" >"$1/stderr.txt" 2>&1 &
  follower_pid=$!
  started_pids+=("$follower_pid")
  bench_window_shown "$3"
}

# The processor time, user and system, in clock ticks (getconf CLK_TCK a second), of the process or
# thread whose /proc stat file is $1.
bench_ticks() { awk '{ print $14 + $15 }' "$1"; }

# The resident memory of the process $1 now, in kB.
bench_rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }

# The load averages and the time, for a benchmark's first and last lines.
bench_load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M:%S) UTC"; }

# "x y w h" of the home team's half (its name, points, fouls and "tempos"), under the sponsor band
# and left of the chronometer and the logo, for a screen of the size given: the layout scales
# with the screen, and at 1920x1080 this is 0 120 680 720.
bench_home_area() {
  local w=${1%x*} h=${1#*x}
  echo "0 $((120 * h / 1080)) $((680 * w / 1920)) $((720 * h / 1080))"
}

# The program claimed under Xvfb 1920x1080 with its chronometer still, and beside it
# bench/control/durable_peer.cpp serving on $peer_port (its pid in $peer_pid), writing what the
# program's CONFIG.ini holds after its first steps, so that both write the same size. With
# $bench_fsync_delay_ms set, both run on the slow disk.
bench_program_and_peer() {
  g++ -std=c++20 -O2 -o "$work/durable_peer" "$repo/bench/control/durable_peer.cpp"
  start_xvfb 1920x1080
  xvfb_pid=${started_pids[-1]}
  bench_claimed '[INFO]\r\nCRONOMETRO=parado\r\n'
  sleep 2
  # The home team's name as it stands: a step that writes and changes nothing on the screen.
  [[ $(http_get nome-casa=LOCAL) == 200 && $(http_get pontos1=MA) == 200 ]] ||
    { echo "the first steps were refused" >&2; exit 1; }
  peer_port=8022
  bench_start_peer bare "$peer_port"
  peer_pid=$last_peer_pid
}

# Another durable_peer, named $1, on port $2, with the options that follow, in $work/peer-$1 with
# the program's CONFIG.ini; its pid in $last_peer_pid.
bench_start_peer() {
  local name=$1 port=$2
  shift 2
  mkdir -p "$work/peer-$name"
  cp "$work/app/CONFIG.ini" "$work/peer-$name/CONFIG.ini"
  if [[ -n "${bench_fsync_delay_ms:-}" ]]; then
    LD_PRELOAD="$work/slow_fsync.so" QUADRIMO_BENCH_FSYNC_DELAY_MS="$bench_fsync_delay_ms" \
      "$work/durable_peer" serve "$work/peer-$name" "$port" 3600 "$@" &
  else
    "$work/durable_peer" serve "$work/peer-$name" "$port" 3600 "$@" &
  fi
  last_peer_pid=$!
  started_pids+=("$last_peer_pid")
  local i
  for i in $(seq 1 100); do
    if { exec 9<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then exec 9<&-; return 0; fi
    sleep 0.05
  done
  echo "the peer $name did not answer" >&2
  exit 1
}
