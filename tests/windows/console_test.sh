#!/usr/bin/env bash
# --help and --version of quadrimo.exe (a windowed program) under Wine: printed through a pipe; in
# the console of the program that started it, which hands it no standard output, as cmd does on
# Windows; and nothing, ending at once with status 0, when started with no console at all, as
# from Explorer. The consoles are Wine's own, in a pseudo-terminal (script).
#   console_test.sh QUADRIMO_EXE CONSOLE_PARENT_EXE VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../tools/wine-run.sh"
program=$(realpath "$1")
parent=$(realpath "$2")
version=$3
windows_program="Z:${program//\//\\}"

failures=0
ok() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# What a console shows, without the terminal's control sequences, and the exit status last.
in_console() {
  script -qec "$(printf '%q ' bash "$wine_run" "$parent" "$@"); echo \"status \$?\"" /dev/null |
    sed -E 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r'
}
expect() {  # expect DESCRIPTION OUTPUT PATTERN...
  local description=$1 output=$2 pattern
  shift 2
  for pattern in "$@"; do
    grep -Eq -- "$pattern" <<<"$output" || { fail "$description"; printf '%s\n' "$output"; return; }
  done
  ok "$description"
}

piped=$(bash "$wine_run" "$program" --version | tr -d '\r')
expect "--version through a pipe" "$piped" "^quadrimo $version\$"
piped=$(bash "$wine_run" "$program" --help | tr -d '\r')
expect "--help through a pipe" "$piped" '^Usage: quadrimo \[-lang CODE\] \[--allow-host NAME\]\.\.\. \[--view-port PORT\]$' '--version   print the version and exit'

expect "--version in the console it was started from" "$(in_console "$windows_program" --version)" \
  "quadrimo $version" '^status 0$'
expect "--help in the console it was started from" "$(in_console "$windows_program" --help)" \
  'Usage: quadrimo \[-lang CODE\]' '^status 0$'

silent=$(in_console --without-console "$windows_program" --version)
if grep -q quadrimo <<<"$silent"; then fail "with no console it prints nothing"; else ok "with no console it prints nothing"; fi
expect "and ends at once with status 0" "$silent" '^status 0$'

exit $((failures > 0))
