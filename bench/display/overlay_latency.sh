#!/usr/bin/env bash
# Press to the stream overlay updated in a browser: Debian's Chromium, headless, opens the overlay
# (and the live page) from the view port on loopback, and bench/display/overlay_latency.js presses
# "pontos1=MA" on port 1022 and sets the moment its reply arrived against the moment the page says
# it applied the event that changed the game (its own dataset.applied and __lastApplied). Goal:
# reply -> overlay applied p99 <= 16.7 ms.
#   bench/display/overlay_latency.sh [path/to/quadrimo] [presses per page and round, default 100]
#                                    [rounds, default 2] [pages, default "overlay live"]
# The pages need the hook: pages from before it never set dataset.applied, and the script says so.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
# playwright-core from the end-to-end tests' lock file, before the namespace, which has no network.
in_netns || bash "$repo/tests/e2e/run.sh" --npm
bench_begin "$@"
presses=${2:-100}
rounds=${3:-2}
pages=${4:-overlay live}

start_xvfb 1366x768
bench_claimed '[INFO]\r\nCRONOMETRO=parado\r\n'
sleep 2
echo "machine: $(nproc) cores; $(bench_load) at the start"
# shellcheck disable=SC2086  # the pages are words
node "$repo/bench/display/overlay_latency.js" "$presses" "$rounds" $pages >"$work/samples.txt"
echo "$(bench_load) at the end"
grep '^#' "$work/samples.txt" | sed 's/^# /  /'
echo "ms, $rounds rounds of $presses presses per page, the pages alternating by round; reply -> applied is negative when the page applied the event before the reply arrived"
for page in $pages; do
  awk -v p="$page" '$1 == p { print $2, $3, $4 }' "$work/samples.txt" >"$work/$page.txt"
  echo "$page:"
  offset=$(awk -v p="$page" '$1 == "offset" && $2 == p { print $3 }' "$work/samples.txt")
  echo "  reply -> applied:   $(awk '{print $1}' "$work/$page.txt" | bench_percentiles)"
  echo "    less the clocks' offset (${offset} ms): $(awk -v o="$offset" '{print $1 - o}' "$work/$page.txt" | bench_percentiles)"
  echo "  request -> applied: $(awk '{print $2}' "$work/$page.txt" | bench_percentiles)"
  echo "  request -> reply:   $(awk '{print $3}' "$work/$page.txt" | bench_percentiles)"
done
[[ ! -s "$work/overlay.txt" ]] ||
  awk -v p99="$(bench_quantile 0.99 1 "$work/overlay.txt")" \
      -v o="$(awk '$1 == "offset" && $2 == "overlay" { print $3 }' "$work/samples.txt")" 'BEGIN {
    printf "goal: reply -> overlay applied p99 <= 16.7 ms: %s (%.1f ms; %.1f ms less the clocks'"'"' offset)\n",
      (p99 <= 16.7 && p99 - o <= 16.7) ? "met" : "missed", p99, p99 - o }'
