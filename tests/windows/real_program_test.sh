#!/usr/bin/env bash
# quadrimo.exe under Wine, in a private Xvfb and a network namespace of its own, from a copy of
# its folder in a folder whose name is not ASCII ("Área de Trabalho"), started as a Windows PC
# starts it (tools/wine-run.sh: no DISPLAY, LANG or the like in its environment): the navy start
# screen; control claimed from 127.0.0.1 brings the scoreboard; a second address, 127.0.0.2, is
# denied; a step is written to CONFIG.ini beside the .exe, with no temporary file left; Esc ends
# the program; a restart resumes the stored game; the end of the session ends it too.
#   real_program_test.sh FOLDER   FOLDER holds quadrimo.exe, its DLLs, faces and locale/
# With QUADRIMO_RUN_IN_PLACE=1 the program runs in FOLDER itself rather than in a copy.
source "$(dirname "$0")/program_under_wine.sh"
install_program "$(realpath "$1")"

stored() { grep -q "^$1"$'\r'"\$" "$program/CONFIG.ini"; }
denied() { answers 200 "?pontos1=MA" 127.0.0.2 && grep -q "ACCESS DENIED" "$work/body"; }
no_temporaries() { [[ -z "$(find "$program" -name 'CONFIG.ini.*')" ]]; }
nothing_in_working_folder() { [[ -z "$(find "$work" -maxdepth 1 -name 'CONFIG.ini*')" ]]; }
start_page() { answers 200 "" && grep -q 'name="iniciar"' "$work/body"; }
# A screen all black comes back from ImageMagick as grey.
shows_black() { [[ "$(pixel 0 0)" == "gray(0)" || "$(pixel 0 0)" == "srgb(0,0,0)" ]]; }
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

# A second copy finds the port taken: it says so, shows a black screen until Esc, and the first
# keeps the game. Wine follows Linux's rules here and would refuse it even without the first
# copy's exclusive port, which Windows needs (see tests/platform).
(cd "$work" && exec bash "$wine_run" "$program/quadrimo.exe") >"$work/second.log" 2>&1 &
second_pid=$!
started_pids+=("$second_pid")
check "a second copy finds the port taken" \
  'within 60 grep -q "Could not bind socket. Address and port are already in use." "$work/second.log"'
check "and shows a black screen" 'within 30 shows_black'
xdotool key Escape
check "Esc ends the second copy" "within 30 ended $second_pid"
check "the first copy still answers with its game" 'answers 200 "" && ! ended $program_pid && stored PONTOS1=1'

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
