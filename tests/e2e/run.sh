#!/usr/bin/env bash
# Runs end-to-end test files with node's test runner inside a network namespace of their own:
# the real program takes port 1022 there, and the loopback also carries 127.0.0.2 with a route of
# its own, so that a browser opening http://127.0.0.2:1022/ reaches the program from that address
# (the kernel would otherwise send from 127.0.0.1) and stands for a second device.
#   tests/e2e/run.sh path/to/build-folder file.test.js...   (each file in a namespace of its own)
#   tests/e2e/run.sh --npm     installs playwright-core from the lock file when it is missing
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib.sh"

# playwright-core from the lock file, once; before the namespace, which has no network.
install_node_modules() {
  [[ -d "$here/node_modules/playwright-core" ]] && return 0
  if [[ -f "$here/package-lock.json" ]]; then
    (cd "$here" && npm ci --silent --no-audit --no-fund)
  else
    (cd "$here" && npm install --silent --no-audit --no-fund)
  fi
}

if [[ "${1:-}" == --npm ]]; then
  install_node_modules
  exit 0
fi

build=$(realpath "$1")
shift
# Every file starts the program on port 1022: one file per namespace, one after the other.
if (( $# > 1 )); then
  status=0
  for file in "$@"; do bash "$0" "$build" "$file" || status=1; done
  exit "$status"
fi
export QUADRIMO_BUILD="$build"
export QUADRIMO_PROGRAM="$build/quadrimo"
# The Windows build's program runs under Wine, with a prefix whose Wine server starts inside this
# namespace (Wine makes the program's sockets there) and ends with it.
if [[ -f "$build/quadrimo.exe" ]]; then
  export QUADRIMO_PROGRAM="$build/quadrimo.exe"
  export QUADRIMO_EMULATOR="bash $here/../../tools/wine-run.sh"
  export QUADRIMO_WINEPREFIX=${QUADRIMO_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/wine-prefix-program}
fi
in_netns || install_node_modules
rerun_in_netns "$build" "$@"
ip addr add 127.0.0.2/32 dev lo
cd "$here"
if [[ -n "${QUADRIMO_WINEPREFIX:-}" ]]; then
  status=0
  node --test ${QUADRIMO_TEST_REPORTER:+--test-reporter=$QUADRIMO_TEST_REPORTER} "$@" || status=$?
  WINEPREFIX=$QUADRIMO_WINEPREFIX timeout 30 wineserver -k 2>/dev/null || true
  exit "$status"
fi
exec node --test ${QUADRIMO_TEST_REPORTER:+--test-reporter=$QUADRIMO_TEST_REPORTER} "$@"
