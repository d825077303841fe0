#!/usr/bin/env bash
# Presses with the credential shown, against the real program, as many as asked: all of them one
# after another at full speed, then two in flight at once (a double tap, two tabs), each time
# against a scoreboard just claimed. Every press must be answered with the menu and counted in
# CONFIG.ini; the chronometer writes its second meanwhile, as it does in a game.
#   bench/control/presses.sh [path/to/quadrimo] [presses, default 10000] [path/to/bench_presses]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
presser=$(realpath "${3:-$repo/build-ci/bench_presses}")
bench_begin "$@"
presses=${2:-10000}

start_xvfb 1366x768
config="$work/app/CONFIG.ini"
points() { sed -n 's/^PONTOS1=\([0-9-]*\)\r*$/\1/p' "$config"; }
for in_flight in 1 2; do
  bench_install "$program" '[INFO]\r\nPONTOS1=0\r\n'
  bench_start
  started=$SECONDS
  "$presser" "$presses" "$in_flight"
  echo "  took $((SECONDS - started)) s; PONTOS1 in CONFIG.ini: $(points) (expected $presses)"
  stop_started
  start_xvfb 1366x768
done
