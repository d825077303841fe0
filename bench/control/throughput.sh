#!/usr/bin/env bash
# Menu-page throughput with a new connection per request: the program against nginx serving the
# same bytes as a static file (keep-alive off), side by side in one run, measured by wrk.
#   bench/control/throughput.sh [path/to/quadrimo] [seconds per run, default 10] [connections, default 16]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bash "$repo/tools/install-deps.sh" bench
program=$(bench_program "${1:-}")
seconds=${2:-10}
conns=${3:-16}
bench_enter_netns "$@"

bench_install "$program" '[INFO]\r\nCRONOMETRO=parado\r\n'
SDL_VIDEODRIVER=offscreen bench_start
[[ $(bench_get iniciar=1) == 302 ]] || { echo "claim refused" >&2; exit 1; }

# The menu page exactly as the program sends it, served by nginx from a file.
mkdir -p "$work/www"
chmod 755 "$work"  # nginx workers run as www-data
exec 9<>/dev/tcp/127.0.0.1/1022
printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&9
cat <&9 >"$work/reply"
exec 9<&-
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
bench_pids+=($!)
sleep 0.5

echo "page: $(wc -c <"$work/www/index.html") bytes; wrk -t2 -c$conns -d${seconds}s --latency, Connection: close on every request"
run() {
  wrk -t2 -c"$conns" -d"${seconds}s" --latency -H 'Connection: close' "$1" >"$work/wrk-$2.txt" 2>&1
  local rps p50 p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk-$2.txt")
  p50=$(awk '$1 == "50%" {print $2}' "$work/wrk-$2.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk-$2.txt")
  errors=$(grep -E 'Socket errors|Non-2xx' "$work/wrk-$2.txt" | tr '\n' ' ' || true)
  echo "$2: $rps requests/s, p50 $p50, p99 $p99 ${errors}"
  eval "rps_$2=$rps"
}
run "http://127.0.0.1:8080/" nginx
run "http://127.0.0.1:1022/" quadrimo
run "http://127.0.0.1:8080/" nginx
run "http://127.0.0.1:1022/" quadrimo
awk -v q="$rps_quadrimo" -v n="$rps_nginx" 'BEGIN { printf "ratio (second runs): quadrimo / nginx = %.2f\n", q / n }'
