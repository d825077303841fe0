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

# The copy in $work/app, with CONFIG.ini holding $2 when given, and its start.
bench_install() {
  install_copy "$1" "$work/app" "${2:-}"
}
bench_start() {
  start_copy "$work/app"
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

# The median of numbers given on standard input, separated by blanks or lines.
bench_median() {
  tr ' ' '\n' | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The program claimed under Xvfb 1920x1080 with its chronometer standing still (a text that does
# not parse), so that only a step changes the screen, and the X watcher that times the change.
bench_claimed_still_scoreboard() {
  g++ -std=c++20 -O2 -o "$work/screen_watch" "$repo/bench/display/screen_watch.cpp" -lX11 -lXext
  start_xvfb 1920x1080
  bench_claimed '[INFO]\r\nCRONOMETRO=parado\r\n'
}
