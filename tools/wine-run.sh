#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator through which CMake and CTest start the Windows
# build's programs, and what the Wine tests start the scoreboard with.
#
# Every program shares one Wine prefix, made by the first one that needs it (Wine's first start
# takes about half a minute; later starts a few seconds) while the others wait on a lock.
#   QUADRIMO_WINEPREFIX  the prefix (default: ${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix)
#   WINEDEBUG            Wine's own diagnostics, off by default ("-all"); "err+all" shows its errors
set -euo pipefail
export WINEPREFIX=${QUADRIMO_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers (Debian ships neither), so a new prefix asks nothing.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot --init >/dev/null 2>&1
      wineserver --wait
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
