#!/usr/bin/env bash
# The counter step against the equally durable bare loop, in rounds: each round runs
# bench_durable_write (step, bare loop, bare loop with the folder's fsync, the write alone and a
# request alone, taking turns sample by sample) and, with an earlier build's bench_durable_write,
# that one right after, so that before and after share the disk's moods. Prints each run's figures
# and the median of the rounds' ratios of the step's p50 to the equally durable loop's p50.
#   bench/control/durable_step.sh [path/to/bench_durable_write] [samples, default 1000]
#                                 [path/to/earlier/bench_durable_write] [rounds, default 3]
#                                 [folder on the disk to measure, default .]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
program=$(realpath "${1:-$repo/build-ci/bench_durable_write}")
samples=${2:-1000}
before=""
[[ -z "${3:-}" ]] || before=$(realpath "$3")
rounds=${4:-3}
folder=${5:-.}

# One run; prints its lines and leaves the ratio step / bare+dir in $ratio.
run() {
  local name=$1 binary=$2 out
  out=$("$binary" "$folder" "$samples")
  echo "$name (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
  grep -E '^(step|bare|write|request)' <<<"$out" | sed 's/^/  /'
  ratio=$(sed -n 's/.*step \/ bare+dir = \([0-9.]*\).*/\1/p' <<<"$out")
}
after_ratios=() before_ratios=()
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  run after "$program"; after_ratios+=("$ratio")
  if [[ -n "$before" ]]; then run before "$before"; before_ratios+=("$ratio"); fi
done
echo "step p50 / equally durable loop p50, median of $rounds rounds:"
echo "  after: $(echo "${after_ratios[*]}" | bench_median) (rounds: ${after_ratios[*]}; goal <= 1.2)"
[[ -z "$before" ]] || echo "  before: $(echo "${before_ratios[*]}" | bench_median) (rounds: ${before_ratios[*]})"
