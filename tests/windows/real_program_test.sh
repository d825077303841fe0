#!/usr/bin/env bash
# quadrimo.exe under Wine, in a private Xvfb and a network namespace of its own, from a copy of
# its folder in a folder named as a Windows user's desktop often is ("Área de Trabalho"), started
# as a Windows PC starts it (tools/wine-run.sh: no DISPLAY, LANG or the like in its environment):
# the navy start screen; control claimed from 127.0.0.1 brings the scoreboard; a
# second address, 127.0.0.2, is denied; a step is written to CONFIG.ini beside the .exe, with no
# temporary file left; Esc ends the program; a restart resumes the stored game; the end of the
# session ends it too.
#   real_program_test.sh FOLDER   FOLDER holds quadrimo.exe, its DLLs, faces and locale/
# With QUADRIMO_RUN_IN_PLACE=1 the program runs in FOLDER itself rather than in a copy.
# The program's Wine prefix is its own (QUADRIMO_WINEPREFIX, by default beside the shared one):
# Wine makes sockets in its server process, so the server must start inside this namespace, not
# be one that another test's program started outside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(realpath "$1")
if [[ "${QUADRIMO_IN_NETNS:-}" != 1 ]]; then
  exec unshare -n env QUADRIMO_IN_NETNS=1 bash "$0" "$source_dir"
fi
ip link set lo up
export QUADRIMO_WINEPREFIX=${QUADRIMO_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix-program}

work=$(mktemp -d)
if [[ "${QUADRIMO_RUN_IN_PLACE:-}" == 1 ]]; then
  # An unpacked package, run as the user would run it.
  program=$source_dir
else
  program="$work/Área de Trabalho/QUADRIMO"
  mkdir -p "$program"
  cp "$source_dir/quadrimo.exe" "$source_dir"/*.dll "$source_dir"/*.ttf "$program/"
  cp -r "$source_dir/locale" "$program/"
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX=$QUADRIMO_WINEPREFIX timeout 30 wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
ok() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
check() { if eval "$2"; then ok "$1"; else fail "$1"; fi; }

# Xvfb picks a free display number and reports it, so parallel runs never collide.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <"$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

# The reply's status and body: request PATH [source address].
request() {
  local from=${2:-}
  curl -s -o "$work/body" -w '%{http_code}' --max-time 20 --interface "${from:-127.0.0.1}" "http://127.0.0.1:1022/$1" || true
}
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
serving_or_ended() { serving || ended "$program_pid"; }
shows() { [[ "$(pixel 0 0)" == "$1" ]]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

start_program() {
  # Wine's first start in a new prefix takes about half a minute, later ones a few seconds.
  (cd "$work" && exec bash "$here/../../tools/wine-run.sh" "$program/quadrimo.exe") >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  within 120 serving_or_ended
  serving || { cat "$work/program.log"; echo "the program did not start serving" >&2; exit 1; }
}

stored() { grep -q "^$1"$'\r'"\$" "$program/CONFIG.ini"; }
answers() { [[ "$(request "$2" "${3:-}")" == "$1" ]]; }
denied() { answers 200 "?pontos1=MA" 127.0.0.2 && grep -q "ACCESS DENIED" "$work/body"; }
no_temporaries() { [[ -z "$(find "$program" -name 'CONFIG.ini.*')" ]]; }
nothing_in_working_folder() { [[ -z "$(find "$work" -maxdepth 1 -name 'CONFIG.ini*')" ]]; }
start_page() { answers 200 "" && grep -q 'name="iniciar"' "$work/body"; }
stepped_from_stored() { answers 200 "?pontos1=MA" 127.0.0.2 && stored PONTOS1=2; }

start_program
check "the start screen is navy" 'within 30 shows "srgb(0,0,128)"'
check "claiming from 127.0.0.1 is redirected to the menu" 'answers 302 "?iniciar=1"'
check "the scoreboard follows the claim" 'within 30 shows "srgb(0,255,0)"'
check "a step is accepted" 'answers 200 "?pontos1=MA"'
# Windows' regional format under Wine is en-US, so the denial comes in English through the
# catalogue "en", read from the folder whose name is not ASCII.
check "a second address is denied, in the language of the regional format" denied
check "the step is in CONFIG.ini beside the .exe" 'stored PONTOS1=1'
check "no temporary file is left beside it" no_temporaries
check "nothing lands in the working folder" nothing_in_working_folder

xdotool key Escape
check "Esc ends the program" "within 30 ended $program_pid"

start_program
check "after a restart the start page asks for control again" start_page
check "a new claim from the second address" 'answers 302 "?iniciar=1" 127.0.0.2'
check "the next step starts from the stored game" stepped_from_stored
xdotool key Escape
check "Esc ends the restarted program" "within 30 ended $program_pid"

# Signing out or shutting down: Wine's end of the session, as Windows sends it to every window.
start_program
WINEPREFIX=$QUADRIMO_WINEPREFIX WINEDEBUG=-all timeout 60 wine wineboot --end-session >/dev/null 2>&1 || true
check "the end of the session ends the program" "within 30 ended $program_pid"
check "and leaves the stored game whole" 'stored PONTOS1=2'

exit $((failures > 0))
