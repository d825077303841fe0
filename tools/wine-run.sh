#!/usr/bin/env bash
# Runs a Windows program under Wine as a Windows PC runs it: the emulator through which CMake and
# CTest start the Windows build's programs, and the one way every Wine test starts the scoreboard.
#   wine-run.sh [--env NAME=VALUE]... [--regional-format LOCALE] PROGRAM [ARGUMENT]...
#
# The program's environment is a Windows PC's: no DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER, LANG,
# LANGUAGE or LC_* variable, whatever the caller's shell holds. Wine copies the Unix environment
# into the Windows one of the first program it starts, yet its own X11 driver needs DISPLAY and
# its locale needs LC_ALL; so the first program is cmd, which takes them out of the environment
# it hands on, and starts the program: a Windows child keeps its parent's Unix environment inside
# Wine. --env NAME=VALUE (no blanks, no quotes) puts one variable into that environment, as a user
# who set it in Windows' own settings would.
#
# Windows' regional format is what Wine makes of the locale it runs in: en_US unless
# --regional-format names another (es_ES). Wine also reads Unix file names in that locale's
# character set, so it is always a UTF-8 one, generated into the cache with localedef when the
# host lacks it.
#
# Every program shares one Wine prefix, made by the first one that needs it (Wine's first start
# takes about half a minute; later starts a few seconds) while the others wait on a lock.
#   QUADRIMO_WINEPREFIX  the prefix (default: ${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix)
#   WINEDEBUG            Wine's own diagnostics, off by default ("-all"); "err+all" shows its errors
set -euo pipefail
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo

windows_env=()
regional_format=en_US
while (($#)); do
  case "$1" in
    --env) windows_env+=("$2"); shift 2 ;;
    --regional-format) regional_format=$2; shift 2 ;;
    *) break ;;
  esac
done
(($#)) || { echo "usage: $0 [--env NAME=VALUE]... [--regional-format LOCALE] PROGRAM [ARGUMENT]..." >&2; exit 2; }

# The locale, with UTF-8 as its character set: the host's own, or made from the host's locale
# sources (package locales) into the cache.
locales=$cache/locales
locpath=$locales:/usr/lib/locale
loads_as_utf8() { [[ "$(env LOCPATH="$locpath" LC_ALL="$1" locale charmap 2>/dev/null)" == UTF-8 ]]; }
locale=$regional_format.UTF-8
if ! loads_as_utf8 "$locale"; then
  [[ -f /usr/share/i18n/locales/$regional_format ]] || { echo "wine-run: no locale $regional_format" >&2; exit 1; }
  mkdir -p "$locales"
  (
    flock 9
    loads_as_utf8 "$locale" || localedef -i "$regional_format" -f UTF-8 "$locales/$locale" >/dev/null 2>&1 || true
  ) 9>"$locales.lock"
  loads_as_utf8 "$locale" || { echo "wine-run: cannot make the locale $locale" >&2; exit 1; }
fi
{
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER LANG LANGUAGE
  while read -r name; do unset "$name"; done < <(compgen -e | grep '^LC_' || true)
} 2>/dev/null  # bash's own complaints about the locales it leaves
export LOCPATH=$locpath
# (bash itself cannot switch to it, not having read LOCPATH: its warning says nothing of Wine)
export LC_ALL=$locale 2>/dev/null

export WINEPREFIX=${QUADRIMO_WINEPREFIX:-$cache/wine-prefix}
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

# cmd's command line: "set NAME=&" takes a variable out (with "&", which runs on even when there
# was none to take, and leaves no blank in the value), then the program: a file by its Windows
# path on Wine's drive Z:, which maps the Unix root; else a name Windows finds (cmd, reg).
command=()
for name in DISPLAY LC_ALL LOCPATH; do command+=(set "$name=&"); done
for assignment in "${windows_env[@]}"; do command+=(set "$assignment&"); done
program=$1
shift
if [[ -f "$program" ]]; then
  program=$(realpath -- "$program")
  program="Z:${program//\//\\}"
fi
# cmd by its Windows path, which Wine starts at once; a bare name would go through start.exe and
# ShellExecuteEx, which failed once in a full run here ("ShellExecuteEx failed: Internal error").
exec wine 'C:\windows\system32\cmd.exe' /d /c "${command[@]}" "$program" "$@"
