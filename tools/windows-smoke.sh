#!/usr/bin/env bash
# Proves the Windows cross build end to end: installs the windows profile, builds (or reuses) SDL2
# and SDL2_ttf for Windows, cross-builds the two programs of tools/windows-smoke, and runs them
# under Wine inside a private Xvfb. Prints how long each step took.
#
# QUADRIMO_WINEPREFIX  Wine's folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix);
#                      made on first use, which is the slow part of Wine's first start.
# WINEDEBUG            Wine's own diagnostics, off by default ("-all"); "err+all" shows its errors.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
build=$repo/build-windows-smoke
jobs=${QUADRIMO_JOBS:-2}

timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  echo "windows-smoke: $label took $((SECONDS - start)) s" >&2
}

timed "install-deps windows" bash tools/install-deps.sh windows
deps_start=$SECONDS
deps=$(bash tools/build-windows-deps.sh)
echo "windows-smoke: Windows libraries ($deps) took $((SECONDS - deps_start)) s" >&2

configure_and_build() {
  nice -n 19 cmake -S tools/windows-smoke -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DQUADRIMO_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice -n 19 cmake --build "$build" -j"$jobs" >/dev/null
}
timed "cross build" configure_and_build

# The window draws with the DejaVu font, beside the program as the scoreboard ships its fonts.
font=$(dpkg -L fonts-dejavu-core | grep -m1 '/DejaVuSans\.ttf$' || true)
[[ -f "$font" ]] || { echo "windows-smoke: no DejaVu Sans font file found" >&2; exit 1; }
cp "$font" "$build/DejaVuSans.ttf"

export WINEPREFIX=${QUADRIMO_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers (Debian ships neither), so a new prefix asks nothing.
export WINEDLLOVERRIDES="mscoree,mshtml="

begin_work
# Wine's server ends by itself shortly after its last program; the display goes after it.
trap 'timeout 60 wineserver --wait 2>/dev/null || true; end_work' EXIT
start_xvfb 1280x720

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  timed "Wine's first start (new prefix $WINEPREFIX)" sh -c 'wineboot --init >/dev/null 2>&1 && wineserver --wait'
fi

run() {
  local program=$1 out
  out=$(timeout 120 wine "$build/$program.exe" 2>"$work/$program.err") || {
    echo "windows-smoke: $program failed:" >&2
    printf '%s\n' "$out" >&2
    cat "$work/$program.err" >&2
    exit 1
  }
  out=${out//$'\r'/}
  printf '%s\n' "$out"
  [[ "$out" == "$program: "* && "$out" != *FAILED* ]] || { echo "windows-smoke: $program said nothing" >&2; exit 1; }
}
timed "smoke-console under Wine" run smoke-console
timed "smoke-window under Wine" run smoke-window
echo "windows-smoke: ok"
