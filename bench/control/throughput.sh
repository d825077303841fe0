#!/usr/bin/env bash
# Menu-page throughput with a new connection per request: the program against nginx serving the
# same bytes as a static file (keep-alive off), side by side in one run, measured by wrk, at each
# number of connections given. With a second program (an earlier build), that one is measured in
# the same rounds too, so that before and after share the machine's moods. Each round runs nginx
# and the program(s) back to back and gives their ratio; the median of the rounds' ratios is the
# figure (the first round warms up and is not counted).
#   bench/control/throughput.sh [path/to/quadrimo] [seconds per run, default 10]
#                               [connections, default "8 16 64"] [path/to/earlier/quadrimo]
#                               [rounds counted, default 3]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bash "$repo/tools/install-deps.sh" bench
program=$(program_path "${1:-}")
seconds=${2:-10}
conns_list=${3:-8 16 64}
before=""
[[ -z "${4:-}" ]] || before=$(program_path "$4")
rounds=${5:-3}
enter_netns "$@"

# Starts a copy of the given program, claimed from 127.0.0.1.
start_claimed_copy() {
  rm -rf "$work/app"
  install_copy "$1" "$work/app" '[INFO]\r\nCRONOMETRO=parado\r\n'
  SDL_VIDEODRIVER=offscreen start_copy "$work/app"
  claim_control
}
stop_program() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
}

# The menu page exactly as the program sends it, served by nginx from a file.
start_claimed_copy "$program"
mkdir -p "$work/www"
chmod 755 "$work"  # nginx workers run as www-data
exec 9<>/dev/tcp/127.0.0.1/1022
printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&9
cat <&9 >"$work/reply"
exec 9<&-
stop_program
python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); open(sys.argv[2],"wb").write(d[d.index(b"\r\n\r\n")+4:])' \
  "$work/reply" "$work/www/index.html"
chmod -R a+rX "$work/www"
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  sendfile on;
  default_type text/html;
  server { listen 127.0.0.1:8080; root $work/www; index index.html; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" -g 'daemon off;' &
started_pids+=($!)
sleep 0.5

echo "page: $(wc -c <"$work/www/index.html") bytes; wrk -t2, ${seconds}s each, --latency, Connection: close on every request"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
# One wrk run; prints its line and leaves the rate in $rps.
run() {
  local url=$1 name=$2 conns=$3 out="$work/wrk-$2-$3.txt"
  wrk -t2 -c"$conns" -d"${seconds}s" --latency -H 'Connection: close' "$url" >"$out" 2>&1
  local p50 p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' "$out")
  p50=$(awk '$1 == "50%" {print $2}' "$out")
  p99=$(awk '$1 == "99%" {print $2}' "$out")
  errors=$(grep -E 'Socket errors|Non-2xx' "$out" | tr '\n' ' ' || true)
  printf '  %-9s c=%-3s %10s requests/s, p50 %8s, p99 %8s %s\n' "$name" "$conns" "$rps" "$p50" "$p99" "$errors"
}
summary=()
for conns in $conns_list; do
  echo "connections: $conns ($rounds rounds after one to warm up; each round's ratio to the nginx run before it)"
  after_ratios=() before_ratios=()
  for round in $(seq 0 "$rounds"); do
    run "http://127.0.0.1:8080/" nginx "$conns"; nginx_rps=$rps
    start_claimed_copy "$program"
    run "http://127.0.0.1:1022/" after "$conns"; after_rps=$rps
    stop_program
    if [[ -n "$before" ]]; then
      start_claimed_copy "$before"
      run "http://127.0.0.1:1022/" before "$conns"; before_rps=$rps
      stop_program
    fi
    (( round > 0 )) || continue
    after_ratios+=("$(awk -v a="$after_rps" -v n="$nginx_rps" 'BEGIN { printf "%.3f", a / n }')")
    [[ -z "$before" ]] || before_ratios+=("$(awk -v b="$before_rps" -v n="$nginx_rps" 'BEGIN { printf "%.3f", b / n }')")
  done
  line="c=$conns: program / nginx = $(echo "${after_ratios[*]}" | bench_median) (rounds: ${after_ratios[*]}; goal >= 1.00)"
  [[ -z "$before" ]] || line+="; earlier build / nginx = $(echo "${before_ratios[*]}" | bench_median) (rounds: ${before_ratios[*]})"
  summary+=("$line")
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratios (medians of the counted rounds):"
printf '  %s\n' "${summary[@]}"
