# Sourced by the tests that run quadrimo.exe under Wine: each runs in a network namespace of its
# own (the script starts itself again inside one) with a private Xvfb, and starts the program only
# through tools/wine-run.sh, as a Windows PC starts it.
#
# The program's Wine prefix is its own (QUADRIMO_WINEPREFIX, by default beside the shared one):
# Wine makes sockets in its server process, so the server must start inside this namespace, not
# be one that another test's program started outside it.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/lib.sh"
rerun_in_netns "$@"
wine_run=$repo/tools/wine-run.sh
export QUADRIMO_WINEPREFIX=${QUADRIMO_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix-program}

# Every started process (tools/lib.sh's started_pids) ends with the script, and the Wine server
# with them.
work=$(mktemp -d)
cleanup() {
  stop_started
  WINEPREFIX=$QUADRIMO_WINEPREFIX timeout 30 wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
ok() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
check() { if eval "$2"; then ok "$1"; else fail "$1"; fi; }

start_xvfb 1366x768

# The program's folder: FOLDER itself with QUADRIMO_RUN_IN_PLACE=1 (an unpacked package, run as
# the user would run it), else a copy of what FOLDER holds for it, in a folder named as a Windows
# user's desktop often is, whose name is not ASCII.
install_program() {
  if [[ "${QUADRIMO_RUN_IN_PLACE:-}" == 1 ]]; then
    program=$1
    return
  fi
  program="$work/Área de Trabalho/QUADRIMO"
  mkdir -p "$program"
  cp "$1/quadrimo.exe" "$1"/*.dll "$1"/*.ttf "$program/"
  cp -r "$1/locale" "$program/"
}

# The reply's status and body: request PATH [source address].
request() {
  local from=${2:-}
  curl -s -o "$work/body" -w '%{http_code}' --max-time 20 --interface "${from:-127.0.0.1}" "http://127.0.0.1:1022/$1" || true
}
answers() { [[ "$(request "$2" "${3:-}")" == "$1" ]]; }
pixel() {
  import -display "$DISPLAY" -window root "$work/screen.png" 2>/dev/null || return 0
  convert "$work/screen.png" -format "%[pixel:p{$1,$2}]" info:
}
# Polls for up to $1 seconds until the command succeeds.
within() {
  local seconds=$1 deadline
  shift
  deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}
serving() { [[ "$(request "")" != 000 ]]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
serving_or_ended() { serving || ended "$program_pid"; }
shows() { [[ "$(pixel 0 0)" == "$1" ]]; }

# start_program [tools/wine-run.sh's options]: from the working folder, not the program's.
start_program() {
  # Wine's first start in a new prefix takes about half a minute, later ones a few seconds.
  (cd "$work" && exec bash "$wine_run" "$@" "$program/quadrimo.exe") >"$work/program.log" 2>&1 &
  program_pid=$!
  started_pids+=("$program_pid")
  within 120 serving_or_ended
  serving || { cat "$work/program.log"; echo "the program did not start serving" >&2; exit 1; }
}
