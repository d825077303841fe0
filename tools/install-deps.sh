#!/usr/bin/env bash
# Installs the Debian packages that QUADRIMO needs and that are missing. Quiet when all is there.
#   tools/install-deps.sh run    what building and running the scoreboard needs
#   tools/install-deps.sh test   that, plus what the tests and benchmarks need
#   tools/install-deps.sh bench  that, plus the peers the benchmark scripts compare against
set -euo pipefail

profile=${1:-run}
# xfonts-base: SDL's X11 message box draws with the X server's core fonts, which a minimal X
# server (Xvfb, a kiosk's Xorg without its recommends) does not bring.
run_pkgs=(
  build-essential cmake pkg-config gettext
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfontconfig-dev libasio-dev
  fonts-dseg fonts-dejavu-core xfonts-base
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick xdotool
  iproute2 util-linux libcap2-bin procps psmisc
  clang libclang-rt-dev
  nodejs chromium file
)
# The browser tests need npm; a Node.js from elsewhere may bring its own.
command -v npm >/dev/null 2>&1 || test_pkgs+=(npm)
bench_pkgs=(wrk nginx libx11-dev)
case "$profile" in
  run) wanted=("${run_pkgs[@]}") ;;
  test) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  bench) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

# A package counts when it is installed for this machine's own architecture (or for all): a
# machine that also holds another architecture's libraries lists one status per architecture.
native=$(dpkg --print-architecture)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Architecture} ${Status}\n' "$p" 2>/dev/null |
    grep -Eqx "($native|all) install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# On a machine just started, an automatic update may hold apt's lock for a while.
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
