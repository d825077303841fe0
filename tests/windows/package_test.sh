#!/usr/bin/env bash
# The Windows zip as a user gets it: made by CPack from the build, unzipped into an empty folder,
# it holds exactly one folder quadrimo-<version>-windows-x64/ with the program and what it needs,
# and that folder alone runs the scoreboard under Wine (real_program_test.sh, in place).
#   package_test.sh BUILD_FOLDER VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
name=quadrimo-$version-windows-x64
zip="$work/out/$name.zip"
[[ -f "$zip" ]] || { echo "FAILED: no $name.zip"; exit 1; }

# Where a user unzips it: a folder whose name is not ASCII, as a Portuguese Windows names the
# desktop.
unpacked="$work/Área de Trabalho"
mkdir "$unpacked"
unzip -q "$zip" -d "$unpacked"
expected="$name/DSEG7-LICENCE.txt
$name/DSEG7Classic-Bold.ttf
$name/DSEG7Classic-Regular.ttf
$name/DejaVu-LICENCE.txt
$name/DejaVuSans-Bold.ttf
$name/DejaVuSans.ttf
$name/README.txt
$name/SDL2.dll
$name/SDL2_ttf.dll
$name/locale/en/LC_MESSAGES/default.mo
$name/locale/es/LC_MESSAGES/default.mo
$name/quadrimo.exe"
actual=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ "$(ls -A "$unpacked")" != "$name" || "$actual" != "$expected" ]]; then
  echo "FAILED: the zip holds"
  echo "$actual"
  exit 1
fi
echo "ok: the zip holds one folder with the program and what it needs"
grep -q $'^4\\. Allow it through the firewall\r$' "$unpacked/$name/README.txt" &&
  echo "ok: the README is written for Windows, with CR LF line ends" ||
  { echo "FAILED: README.txt"; exit 1; }

QUADRIMO_RUN_IN_PLACE=1 bash "$here/real_program_test.sh" "$unpacked/$name"
