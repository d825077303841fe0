#!/usr/bin/env bash
# Installs the Debian packages that QUADRIMO needs and that are missing. Quiet when all is there.
#   tools/install-deps.sh run    what building and running the scoreboard needs
#   tools/install-deps.sh test   that, plus what the tests and benchmarks need
#   tools/install-deps.sh bench  that, plus the peers the benchmark scripts compare against
#   tools/install-deps.sh arm64  the test profile, plus the cross compiler, Debian's arm64 libraries
#                                beside the native ones (multiarch) and qemu to run what it builds
#   tools/install-deps.sh PROFILE --check   installs nothing; succeeds when all of it is there
set -euo pipefail

profile=${1:-run}
check_only=false
[[ "${2:-}" != --check ]] || check_only=true
run_pkgs=(
  build-essential cmake pkg-config gettext
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfontconfig-dev libasio-dev
  fonts-dseg fonts-dejavu-core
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
# Multiarch keeps one version of a library for every architecture: installing an arm64 package
# upgrades its native twin to the same version when they differ, and apt does that by itself.
# qemu-user-static runs the arm64 programs without binfmt being registered.
arm64_pkgs=(
  crossbuild-essential-arm64 qemu-user-static
  libsdl2-dev:arm64 libsdl2-ttf-dev:arm64 libsdl2-image-dev:arm64 libfontconfig-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
)
case "$profile" in
  run) wanted=("${run_pkgs[@]}") ;;
  test) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  bench) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  arm64) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${arm64_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|bench|arm64 [--check]" >&2; exit 2 ;;
esac

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
# Before the check: a name like libsdl2-dev:arm64 means something only once the architecture is known.
if [[ "$profile" == arm64 && $check_only == false ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

# One query for every name. A name without an architecture means the native one (or an
# architecture-independent package): once arm64 is added, dpkg lists a library of both
# architectures under the same name.
native=$(dpkg --print-architecture)
names=("${wanted[@]%%:*}")
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${names[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [[ "$p" == *:* ]] || p+=":$native"
  grep -qxF -e "$p install ok installed" -e "${p%%:*}:all install ok installed" <<<"$installed" ||
    missing+=("${p%":$native"}")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
[[ $check_only == false ]] || exit 1

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install running on the machine holds dpkg's lock for a while: wait for it.
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
