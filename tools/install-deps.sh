#!/usr/bin/env bash
# Installs the Debian packages that QUADRIMO needs and that are missing. Quiet when all is there.
#   tools/install-deps.sh run    what building and running the scoreboard needs
#   tools/install-deps.sh test   that, plus what the tests and benchmarks need
#   tools/install-deps.sh bench  that, plus the peers the benchmark scripts compare against
#   tools/install-deps.sh windows  the test profile, plus the mingw-w64 cross compiler, Wine, and
#                                  Debian's source packages (a deb-src entry) for the Windows libraries
#   tools/install-deps.sh arm64    the test profile, plus the cross compiler, Debian's arm64 libraries
#                                  beside the native ones (multiarch) and qemu to run what it builds
#   tools/install-deps.sh pi-image the arm64 profile, plus what builds the Raspberry Pi image
#                                  (tools/pi-image.sh) and boots it under emulation (tools/pi-boot-test.sh)
#   tools/install-deps.sh PROFILE --check   installs nothing; succeeds when all of it is there
set -euo pipefail

profile=${1:-run}
check_only=false
[[ "${2:-}" != --check ]] || check_only=true
# xfonts-base: SDL's X11 message box draws with the X server's core fonts, which a minimal X
# server (Xvfb, a kiosk's Xorg without its recommends) does not bring.
run_pkgs=(
  build-essential cmake pkg-config gettext
  libsdl2-dev libsdl2-ttf-dev libdrm-dev libfontconfig-dev libasio-dev libqrcodegencpp-dev
  fonts-dseg fonts-dejavu-core xfonts-base
)
# curl speaks to the real program from a second address, with a cookie jar and without;
# e2fsprogs makes and damages the partitions that the Pi image's data script is tested on.
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick xdotool zbar-tools
  iproute2 util-linux e2fsprogs libcap2-bin procps psmisc curl
  clang libclang-rt-dev
  nodejs chromium file
)
# The browser tests need npm; a Node.js from elsewhere may bring its own.
command -v npm >/dev/null 2>&1 || test_pkgs+=(npm)
bench_pkgs=(wrk nginx libx11-dev libxext-dev libxdamage-dev x11-utils)
# SDL2 and SDL2_ttf for Windows are built from Debian's own sources (tools/build-windows-deps.sh):
# dpkg-dev unpacks them. wine64 runs the 64-bit programs; wine gives them the usual `wine` command.
# googletest holds the sources the Windows tests are built with; zip and unzip make and check the
# Windows package; locales holds the sources from which tools/wine-run.sh makes the locale whose
# regional format Wine shows.
windows_pkgs=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  cmake make dpkg-dev xz-utils
  wine wine64
  googletest zip unzip locales
)
# Multiarch keeps one version of a library for every architecture: installing an arm64 package
# upgrades its native twin to the same version when they differ, and apt does that by itself.
# qemu-user-static runs the arm64 programs without binfmt being registered.
arm64_pkgs=(
  crossbuild-essential-arm64 qemu-user-static
  libsdl2-dev:arm64 libsdl2-ttf-dev:arm64 libdrm-dev:arm64 libfontconfig-dev:arm64
  libqrcodegencpp-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
)
# The Raspberry Pi image: debootstrap unpacks Debian's arm64 packages, qemu-system-arm boots them
# (the packages' own scripts run inside the emulated machine, so binfmt_misc is never needed),
# cpio and kmod make the small initramfs of that first boot, dpkg-dev indexes the downloaded
# packages for it; mtools, dosfstools, fdisk and e2fsprogs make the card's partitions without
# mounting anything; openssh-client speaks to the booted image.
pi_image_pkgs=(
  debootstrap qemu-system-arm cpio kmod dpkg-dev
  dosfstools mtools fdisk e2fsprogs
  openssh-client
)
case "$profile" in
  run) wanted=("${run_pkgs[@]}") ;;
  test) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  bench) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  windows) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${windows_pkgs[@]}") ;;
  arm64) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${arm64_pkgs[@]}") ;;
  pi-image) wanted=("${run_pkgs[@]}" "${test_pkgs[@]}" "${arm64_pkgs[@]}" "${pi_image_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|bench|windows|arm64|pi-image [--check]" >&2; exit 2 ;;
esac

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another install running on the same machine holds APT's locks for a while: wait for it.
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)
lists_fresh=no

# `apt-get source` needs a deb-src entry. Ours mirrors the host's own Debian entries (those signed
# with Debian's archive key, or whose path is /debian or /debian-security), so it follows whatever
# mirror and release the machine already uses, and is written only when no Debian deb-src exists.
debian_src_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$f" && "$f" != "$src_file" ]] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "" &&
            (signed ~ /debian-archive-keyring/ || uris ~ /\/debian(-security)?\/?( |$)/))
          print uris "|" suites "|" comps "|" signed
        types = uris = suites = comps = signed = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        val = $0; sub(/^[^:]*:[ \t]*/, "", val); sub(/[ \t]+$/, "", val)
        if (key == "types") types = val
        else if (key == "uris") uris = val
        else if (key == "suites") suites = val
        else if (key == "components") comps = val
        else if (key == "signed-by") signed = val
        else if (key == "enabled") enabled = tolower(val)
      }
      END { flush() }
    ' "$f"
  done
  # One-line entries: deb [options] URI suite component...
  local list
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e "$list" ]] || continue
    awk '
      $1 != "deb" { next }
      {
        opts = ""; i = 2
        if ($2 ~ /^\[/) { while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ } }
        uri = $i; suite = $(i + 1); comps = ""
        for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
        signed = ""
        if (match(opts, /signed-by=[^] ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
        if (signed ~ /debian-archive-keyring/ || uri ~ /\/debian(-security)?\/?$/)
          print uri "|" suite "|" comps "|" signed
      }
    ' "$list"
  done
}

# Prints "entry|target|repo URI|index file" for every index APT would fetch.
# shellcheck disable=SC2016  # $(FIELD) are apt's own placeholders
apt_targets() {
  apt-get indextargets --format '$(SOURCESENTRY)|$(TARGET_OF)|$(REPO_URI)|$(FILENAME)' 2>/dev/null
}

add_debian_sources() {
  local entries targets uris suites comps signed
  entries=$(debian_src_entries | sort -u)
  if [[ -z "$entries" ]]; then
    echo "No Debian entry found in the APT sources; cannot add a deb-src entry." >&2
    exit 1
  fi
  targets=$(apt_targets)
  # Someone else's deb-src for the same Debian URIs (e.g. "Types: deb deb-src") is enough.
  if awk -F'|' -v ours="$src_file" -v uris="$(cut -d'|' -f1 <<<"$entries" | tr '\n' ' ')" '
      BEGIN { n = split(uris, u, " "); for (i = 1; i <= n; i++) { sub(/\/$/, "", u[i]); debian[u[i]] = 1 } }
      { uri = $3; sub(/\/$/, "", uri) }
      $2 == "deb-src" && index($1, ours ":") != 1 && (uri in debian) { found = 1 }
      END { exit !found }' <<<"$targets"; then
    return
  fi
  local text="# Written by tools/install-deps.sh of QUADRIMO: Debian's source packages, from which the"$'\n'
  text+="# Windows libraries are built. It mirrors this machine's own Debian entries."$'\n'
  while IFS='|' read -r uris suites comps signed; do
    text+=$'\n'"Types: deb-src"$'\n'"URIs: $uris"$'\n'"Suites: $suites"$'\n'"Components: $comps"$'\n'
    [[ -z "$signed" ]] || text+="Signed-By: $signed"$'\n'
  done <<<"$entries"
  if [[ -f "$src_file" ]] && [[ "$(cat "$src_file")"$'\n' == "$text" ]]; then
    # Ours is in place; fetch its indexes only if an earlier update did not.
    if ! awk -F'|' -v ours="$src_file" '
        $2 == "deb-src" && index($1, ours ":") == 1 { n++; if (system("test -e \"" $4 "\"") != 0) missing = 1 }
        END { exit !(n == 0 || missing) }' <<<"$targets"; then
      return
    fi
  else
    echo "Adding Debian's source packages to APT: $src_file"
    printf '%s' "$text" | "${sudo_cmd[@]}" tee "$src_file" >/dev/null
  fi
  "${apt_get[@]}" update -qq
  lists_fresh=yes
}

src_file=/etc/apt/sources.list.d/quadrimo-debian-src.sources
[[ "$profile" != windows || $check_only == true ]] || add_debian_sources
# Before the check: a name like libsdl2-dev:arm64 means something only once the architecture is known.
if [[ "$profile" == arm64 || "$profile" == pi-image ]] && [[ $check_only == false ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
  lists_fresh=no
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
[[ "$lists_fresh" == yes ]] || "${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
