# Shared by the benchmark scripts (sourced): a network namespace of their own for port 1022, a
# private Xvfb, a copy of the program in a temporary folder, and the controller's claim.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Re-runs the calling script inside a network namespace of its own, once.
bench_enter_netns() {
  if [[ "${QUADRIMO_IN_NETNS:-}" != 1 ]]; then
    exec unshare -n env QUADRIMO_IN_NETNS=1 bash "$0" "$@"
  fi
  ip link set lo up
  bench_setup
}

bench_pids=()
bench_cleanup() {
  for p in "${bench_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
# A temporary folder, removed with every process the script started when it ends.
bench_setup() {
  work=$(mktemp -d)
  trap bench_cleanup EXIT
}

# Starts Xvfb at the given size on a free display and exports DISPLAY.
bench_xvfb() {
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "${1:-1920x1080}x24" -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
  bench_pids+=($!)
  local display
  read -r -t 10 display <"$work/displayfd"
  [[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
}

# Copies the program into $work/app (with CONFIG.ini content $2 when given).
bench_install() {
  mkdir -p "$work/app"
  cp "$1" "$work/app/quadrimo"
  [[ -z "${2:-}" ]] || printf '%b' "$2" >"$work/app/CONFIG.ini"
}

# Starts the installed copy in the background; app_pid holds its id.
bench_start() {
  "$work/app/quadrimo" >"$work/stderr.txt" 2>&1 &
  app_pid=$!
  bench_pids+=("$app_pid")
  for _ in $(seq 1 200); do
    if { exec 9<>/dev/tcp/127.0.0.1/1022; } 2>/dev/null; then exec 9<&-; return 0; fi
    sleep 0.05
  done
  echo "the control server did not answer" >&2
  exit 1
}

# One GET of "/?$1" from 127.0.0.1; prints the status code.
bench_get() {
  exec 9<>/dev/tcp/127.0.0.1/1022
  printf 'GET /?%s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&9
  local line
  IFS= read -r -t 10 line <&9 || true
  timeout 5 cat <&9 >/dev/null || true
  exec 9<&-
  echo "${line:9:3}"
}

# Percentiles of a column of numbers: "p50 p90 p99 max".
bench_percentiles() {
  sort -g | awk 'function at(q,  i) { i = int(q * NR + 0.5); if (i < 1) i = 1; if (i > NR) i = NR; return v[i] }
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a"; exit }
      printf "n=%d p50=%.1f p90=%.1f p99=%.1f max=%.1f\n", NR, at(0.5), at(0.9), at(0.99), v[NR] }'
}

# The median of numbers given on standard input, separated by blanks or lines.
bench_median() {
  tr ' ' '\n' | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_program() {
  local p
  p=$(realpath "${1:-$repo/build/quadrimo}")
  [[ -x "$p" ]] || { echo "no program at $p (build it, or pass its path)" >&2; exit 1; }
  echo "$p"
}

# The program claimed under Xvfb 1920x1080 with its chronometer standing still (a text that does
# not parse), so that only a step changes the screen, and the X watcher that times the change.
bench_claimed_still_scoreboard() {
  g++ -std=c++20 -O2 -o "$work/screen_watch" "$repo/bench/display/screen_watch.cpp" -lX11 -lXext
  bench_xvfb 1920x1080
  bench_install "$1" '[INFO]\r\nCRONOMETRO=parado\r\n'
  bench_start
  [[ $(bench_get iniciar=1) == 302 ]] || { echo "claim refused" >&2; exit 1; }
}
