#!/usr/bin/env bash
# The language of quadrimo.exe under Wine, started as a Windows PC starts it, read from the pages
# it serves (the screen's texts pass through the same catalogue): with LANG=es in its Windows
# environment it speaks Spanish although Windows' regional format is en-US; with no such
# variable, on a Windows whose regional format is Spanish (es-ES), it speaks Spanish too.
#   language_program_test.sh FOLDER   FOLDER holds quadrimo.exe, its DLLs, faces and locale/
source "$(dirname "$0")/program_under_wine.sh"
install_program "$(realpath "$1")"

# The pages are Windows-1252: "CRONÓMETRO" holds the byte D3.
speaks_spanish() {
  answers 302 "?iniciar=1" &&
    answers 200 "" && grep -q "PUNTOS \[+\]" "$work/body" && grep -qa $'REINICIAR CRON\xd3METRO' "$work/body" &&
    answers 200 "?pontos1=MA" 127.0.0.2 && grep -q "ACCESO DENEGADO" "$work/body"
}
# The server answers before the window is up; Esc is for the window, once it shows the scoreboard.
ends() {
  within 30 shows "srgb(0,255,0)" && xdotool key Escape
  within 30 ended "$program_pid"
}

start_program --env LANG=es
check "with LANG=es in its environment the pages are Spanish" speaks_spanish
check "and Esc ends it" ends
rm -f "$program/CONFIG.ini"

start_program --regional-format es_ES
check "with no such variable, on a Spanish regional format, the pages are Spanish" speaks_spanish
check "and Esc ends it" ends

exit $((failures > 0))
