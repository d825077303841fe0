#!/usr/bin/env bash
# Installs what is missing, builds the scoreboard and runs it full screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
exec ./build/quadrimo "$@"
