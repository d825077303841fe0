#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test; then
# runs the control tests again under ThreadSanitizer and under AddressSanitizer with UBSan. Where
# the arm64 profile is installed (`bash tools/install-deps.sh arm64`, as CI does), it also
# cross-builds for arm64 and runs those tests and the arm64 package under qemu; where the windows
# profile is installed (`bash tools/install-deps.sh windows`), it cross-builds for Windows (the
# libraries from Debian's sources the first time) and runs those tests and the zip under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step says how long it took, so that a slow run shows where its time went.
step_started=$SECONDS
step_done() {
  echo "test.sh: $1 took $((SECONDS - step_started)) s (${SECONDS} s in all)"
  step_started=$SECONDS
}
bash tools/install-deps.sh test
step_done "installing the test profile"
jobs=$(nproc)

cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
ctest --preset ci -j"$jobs"
step_done "the native build and its tests"

if bash tools/install-deps.sh arm64 --check; then
  cmake --preset arm64 >/dev/null
  cmake --build --preset arm64 -j"$jobs"
  ctest --preset arm64 -j"$jobs"
  step_done "the arm64 build and its tests under qemu"
fi

if bash tools/install-deps.sh windows --check; then
  bash tools/build-windows-deps.sh >/dev/null
  step_done "the Windows libraries"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j"$jobs"
  # The preset runs a failed test a second time: Wine's cmd now and then reports a program that is
  # there as unknown ("Can't recognize ..."), about one start in a thousand with two running at
  # once; a test that fails twice still fails the run.
  ctest --preset windows -j"$jobs"
  step_done "the Windows build and its tests under Wine"
fi

for preset in tsan asan; do
  cmake --preset "$preset" -DQUADRIMO_DISPLAY=OFF >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  step_done "the $preset build and its tests"
done

# The parsers of outside input, fuzzed for 40 seconds each with clang's libFuzzer.
bash fuzz/run.sh "${QUADRIMO_FUZZ_SECONDS:-40}"
step_done "fuzzing"
