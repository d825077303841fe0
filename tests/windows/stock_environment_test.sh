#!/usr/bin/env bash
# What tools/wine-run.sh hands a Windows program: the environment of a Windows PC whatever the
# caller's shell holds, a variable a test asks for, and the regional format a test asks for. The
# program is Wine's cmd printing its own environment, which is what the scoreboard would get.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

failures=0
ok() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# A Linux desktop's shell, with every variable that must not reach a Windows program.
windows_environment() {
  DISPLAY=:0 WAYLAND_DISPLAY=wayland-0 SDL_VIDEODRIVER=x11 LANG=pt_BR.UTF-8 LANGUAGE=pt_BR \
    LC_ALL=pt_BR.UTF-8 LC_MESSAGES=pt_BR.UTF-8 LC_CTYPE=pt_BR.UTF-8 \
    bash "$here/../../tools/wine-run.sh" "$@" cmd /c set | tr -d '\r'
}
absent() {
  local environment=$1 name
  shift
  for name in "$@"; do
    if grep -qi "^$name=" <<<"$environment"; then fail "$name reaches the program"; return; fi
  done
  ok "none of $* reaches the program"
}
holds() { grep -qx "$2" <<<"$1" && ok "$3" || fail "$3"; }

stock=$(windows_environment)
absent "$stock" DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER LANG LANGUAGE LC_ALL LC_MESSAGES LC_CTYPE LOCPATH
holds "$stock" "WINEUSERLOCALE=en-US" "the regional format is en-US"

spanish=$(windows_environment --env LANG=es --regional-format es_ES)
holds "$spanish" "LANG=es" "a variable the test asks for is there"
absent "$spanish" DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER LANGUAGE LC_ALL LC_MESSAGES LC_CTYPE LOCPATH
holds "$spanish" "WINEUSERLOCALE=es-ES" "the regional format the test asks for is Spanish"

exit $((failures > 0))
