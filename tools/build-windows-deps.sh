#!/usr/bin/env bash
# Builds SDL2 and SDL2_ttf (with FreeType inside SDL2_ttf.dll) and the QR code encoder (qrcodegen,
# a static library) for 64-bit Windows from Debian's own source packages, into a cache folder outside the source tree, and prints that folder. A folder
# that is already complete is reused, so a second run (or CI on the same machine) builds nothing.
#
#   tools/build-windows-deps.sh            build if needed; print the install prefix
#
# QUADRIMO_WINDOWS_DEPS_CACHE  the cache root (default: ${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/windows-deps)
# QUADRIMO_JOBS                parallel compile jobs (default 2)
#
# Needs `tools/install-deps.sh windows` first: the cross compilers and the deb-src entry.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD
toolchain=$source_tree/cmake/toolchains/x86_64-w64-mingw32.cmake

# The upstream releases Debian 12 ships; Debian's newest revision of each is taken, so its
# security fixes come along. Another upstream release is a deliberate change made here.
declare -A upstream=([libsdl2]=2.26.5 [libsdl2-ttf]=2.20.1 [freetype]=2.12.1 [qr-code-generator]=1.8.0)
packages=(freetype libsdl2 libsdl2-ttf qr-code-generator)
# Bumped whenever the way they are built below changes, so an old build is not reused.
recipe=2

cache_root=${QUADRIMO_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo/windows-deps}
jobs=${QUADRIMO_JOBS:-2}

say() { echo "build-windows-deps: $*" >&2; }

debian_version() {
  local pkg=$1 best="" v
  while read -r v; do
    [[ "$v" == "${upstream[$pkg]}"[+-]* ]] || continue
    if [[ -z "$best" ]] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc --only-source "$pkg" 2>/dev/null | sed -n 's/^Version: //p')
  if [[ -z "$best" ]]; then
    say "no Debian source of $pkg ${upstream[$pkg]} known to APT; run tools/install-deps.sh windows"
    exit 1
  fi
  echo "$best"
}

declare -A version
key=""
for pkg in "${packages[@]}"; do
  version[$pkg]=$(debian_version "$pkg")
  key+="${pkg}_${version[$pkg]}__"
done
key+="r$recipe"
prefix=$cache_root/$key

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9  # one build at a time; a second caller waits and then finds it done

publish() {
  ln -sfn "$key" "$cache_root/current"
  echo "$prefix"
}

if [[ -f "$prefix/.complete" ]]; then
  publish
  exit 0
fi

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix cmake dpkg-source; do
  command -v "$tool" >/dev/null || { say "$tool is missing; run tools/install-deps.sh windows"; exit 1; }
done

work=$prefix.build
rm -rf "$prefix" "$work"
mkdir -p "$work"
log=$work/build.log
say "building into $prefix (log: $log)"
started=$SECONDS

fail() {
  say "failed; the last lines of $log:"
  tail -n 30 "$log" >&2
  exit 1
}

# Each package is fetched as Debian publishes it (hashes checked against the signed index) and
# unpacked with Debian's patches applied.
for pkg in freetype libsdl2 libsdl2-ttf; do
  (cd "$work" && apt-get source -qq "$pkg=${version[$pkg]}") >>"$log" 2>&1 || fail
done
src() { echo "$work/$1-${version[$1]%-*}"; }

# qrcodegen's Debian part only builds its Linux libraries, and mirrors have been seen to lack it;
# the one file compiled here comes from the upstream tarball alone. apt checks what it fetches,
# and the tarball is checked again here against the hash in the signed index, so a partial fetch
# that left a stray file behind cannot slip through.
qr=qr-code-generator
qr_orig=${qr}_${upstream[$qr]}.orig.tar.gz
# Asked before the fetch: APT leaves out of its list what is already there.
qr_hash=$(cd "$work" && apt-get source --print-uris "$qr=${version[$qr]}" 2>/dev/null |
  awk -v f="$qr_orig" '$2 == f { sub(/^SHA256:/, "", $4); print $4 }')
[[ -n "$qr_hash" ]] || { say "no hash of $qr_orig in APT's index"; exit 1; }
(cd "$work" && apt-get source -qq --download-only "$qr=${version[$qr]}") >>"$log" 2>&1 ||
  say "$qr: Debian's packaging part was not fetched; only the upstream tarball is used"
echo "$qr_hash  $work/$qr_orig" | sha256sum --check --quiet >>"$log" 2>&1 || fail
tar -xzf "$work/$qr_orig" -C "$work" >>"$log" 2>&1 || fail

build() {
  local pkg=$1
  shift
  say "$pkg ${version[$pkg]}"
  nice -n 19 cmake -S "$(src "$pkg")" -B "$work/build-$pkg" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUADRIMO_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc "$@" >>"$log" 2>&1 || fail
  nice -n 19 cmake --build "$work/build-$pkg" -j"$jobs" >>"$log" 2>&1 || fail
  cmake --install "$work/build-$pkg" >>"$log" 2>&1 || fail
}

# FreeType as a static library linked into SDL2_ttf.dll, with none of its optional helpers:
# TrueType and OpenType fonts need none of them (gzip uses FreeType's own inflate).
build freetype -DBUILD_SHARED_LIBS=OFF \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
build libsdl2-ttf -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF

# qrcodegen is one C++ file; it is installed as Debian lays it out (the header under
# include/qrcodegen, a qrcodegencpp.pc), so the scoreboard finds it the same way on every system.
say "$qr ${version[$qr]}"
qr_src=$work/QR-Code-generator-${upstream[$qr]}/cpp
mkdir -p "$prefix/include/qrcodegen" "$prefix/lib/pkgconfig" "$work/build-$qr"
{
  nice -n 19 x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -c "$qr_src/qrcodegen.cpp" \
    -o "$work/build-$qr/qrcodegen.o" &&
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libqrcodegencpp.a" "$work/build-$qr/qrcodegen.o" &&
    cp "$qr_src/qrcodegen.hpp" "$prefix/include/qrcodegen/"
} >>"$log" 2>&1 || fail
cat >"$prefix/lib/pkgconfig/qrcodegencpp.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/qrcodegen

Name: qrcodegencpp
Description: QR Code generator library, C++ version (static, for Windows)
Version: ${upstream[$qr]}
Libs: -L\${libdir} -lqrcodegencpp
Cflags: -I\${includedir}
PC

{
  for pkg in "${packages[@]}"; do echo "$pkg ${version[$pkg]}"; done
} >"$prefix/VERSIONS"
cp "$log" "$prefix/build.log"
rm -rf "$work"
touch "$prefix/.complete"
say "done in $((SECONDS - started)) s"
publish
