#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) and runs each one for a
# bounded time from a copy of its seed corpus. Any crash, leak or undefined behaviour fails the
# run; the input that caused it is kept in the build folder (crash-*, leak-*) for a regression test.
#   fuzz/run.sh [seconds per target, default 60] [build folder, default build-fuzz]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$(realpath -m "${2:-$repo/build-fuzz}")
targets=(http_request handler counter_text config_file mo_catalogue feed_data feed_reception)

cmake -S "$repo/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

status=0
for t in "${targets[@]}"; do
  work="$build/run-$t"
  rm -rf "$work" && mkdir -p "$work/corpus"
  cp "$repo/fuzz/corpus/$t/"* "$work/corpus/"
  echo "fuzzing $t for ${seconds}s"
  if ! (cd "$work" && "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 corpus >log.txt 2>&1); then
    echo "fuzz_$t failed; the input is in $work:" >&2
    grep -E 'ERROR|runtime error|Test unit written' "$work/log.txt" >&2 || tail -20 "$work/log.txt" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$work/log.txt" || true
  fi
done
exit $status
