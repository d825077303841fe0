#!/usr/bin/env bash
# Installs what is missing, builds the scoreboard and runs it full screen. The default preset builds
# the program and its catalogues alone: no test or benchmark stands between a new user and the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
exec ./build/quadrimo "$@"
