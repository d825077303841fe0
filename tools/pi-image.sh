#!/usr/bin/env bash
# Builds an SD-card image for a Raspberry Pi 3 or 4 that boots straight into the scoreboard, from
# Debian 12 arm64 packages only, the way Debian's own Raspberry Pi images are made: raspi-firmware
# and linux-image-arm64 on a FAT boot partition, a read-only ext4 root, and the arm64 quadrimo
# package with its console unit enabled, the kiosk user, DHCP on Ethernet, Wi-Fi, the hall's own
# Wi-Fi (a hotspot) and SSH from quadrimo.txt on the boot partition (packaging/pi-image/). A small
# third partition holds the game (CONFIG.ini) and what the card makes at its first boot.
#
#   tools/pi-image.sh [--deb FILE] [--output FILE]
#
# Without --deb the arm64 package is built first (the arm64 preset). The image goes to
# build-pi/quadrimo-raspi-arm64.img (or FILE), with the list of every package in it beside it
# (.manifest). Needs root and the Debian mirror that this machine's apt uses.
#
# How, without binfmt_misc or mounting anything: debootstrap unpacks the base system for arm64,
# apt (with a configuration of its own, for arm64) downloads everything else, mkfs.ext4 makes the
# root filesystem from that folder, and qemu-system-aarch64 boots it to run the packages' own
# scripts (packaging/pi-image/base.sh: the base, twenty minutes or so on 2 cores). A second, short
# boot installs the quadrimo package, lays the image's own files over it and enables its units
# (finish.sh). sfdisk and dd put the partitions together.
#
# Both are kept in a cache (QUADRIMO_PI_CACHE, else ~/.cache/quadrimo-pi-image): the base, which
# holds everything but the scoreboard's own package, under a key made of the version of every
# package it holds and the base's own recipe and files; the image under the base's key, what the
# quadrimo package installs and the image's own files. A second build with nothing changed takes
# seconds, and one with a new build of the program or only the image's own files changed a couple
# of minutes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

deb=
output=$repo/build-pi/quadrimo-raspi-arm64.img
while [[ $# -gt 0 ]]; do
  case $1 in
    --deb) deb=$(realpath "$2"); shift 2 ;;
    --output) output=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: $0 [--deb FILE] [--output FILE]" >&2; exit 2 ;;
  esac
done
require_root "debootstrap keeps the files' owners"
started=$(date +%s)
say() { echo "== [$(($(date +%s) - started)) s] $*"; }

bash "$repo/tools/install-deps.sh" pi-image
if [[ -z $deb ]]; then
  say "the arm64 package"
  (cd "$repo" && cmake --preset arm64 >/dev/null && cmake --build --preset arm64 -j"$(nproc)" --target package >/dev/null)
  deb=$(ls -t "$repo"/build-arm64/quadrimo_*_arm64.deb | head -1)
fi

cache=${QUADRIMO_PI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quadrimo-pi-image}
mkdir -p "$cache/debs/partial" "$cache/debootstrap" "$cache/bases" "$cache/images"

# What the image holds besides Debian's required packages and the scoreboard's dependencies:
# the boot chain, the system and its network (the hall's own Wi-Fi too), the maintenance access
# (busybox's small tools among it), and fontconfig, whose cache of the fonts it makes here:
# without it the scoreboard's font lookup reads every font file at every start. No EGL, GLES or
# Mesa: the scoreboard draws into the KMS screen's own buffer.
image_packages=(
  linux-image-arm64 raspi-firmware firmware-brcm80211 wireless-regdb
  systemd-sysv systemd-timesyncd systemd-resolved udev dbus libpam-systemd kmod
  e2fsprogs dosfstools fdisk zstd
  wpasupplicant hostapd iw busybox openssh-server
  iproute2 procps less nano
  fontconfig
)

# The mirrors this machine's apt already uses.
mirror=${QUADRIMO_MIRROR:-$(archive_of bookworm/main)}
security=${QUADRIMO_SECURITY_MIRROR:-$(archive_of bookworm-security/main)}
if [[ -z $mirror ]]; then
  echo "$0: no Debian bookworm mirror in this machine's apt configuration; set QUADRIMO_MIRROR" >&2
  exit 2
fi

# apt for arm64 with nothing installed: it resolves and downloads the whole image.
aptdir=$cache/apt
mkdir -p "$aptdir/etc/apt/apt.conf.d" "$aptdir/etc/apt/preferences.d" "$aptdir/etc/apt/sources.list.d" \
  "$aptdir/var/lib/apt/lists/partial" "$aptdir/var/lib/dpkg" "$aptdir/var/cache/apt"
: >"$aptdir/var/lib/dpkg/status"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
{
  echo "deb [signed-by=$keyring] $mirror bookworm main non-free-firmware"
  echo "deb [signed-by=$keyring] $mirror bookworm-updates main non-free-firmware"
  [[ -z $security ]] || echo "deb [signed-by=$keyring] $security bookworm-security main non-free-firmware"
} >"$aptdir/etc/apt/sources.list"
cat >"$aptdir/apt.conf" <<EOF
Dir "$aptdir/";
Dir::State::status "$aptdir/var/lib/dpkg/status";
Dir::Cache::archives "$cache/debs/";
Dir::Etc::trusted "/dev/null";
Dir::Etc::trustedparts "/dev/null";
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
APT::Sandbox::User "root";
EOF
# A proxy that this machine's apt is configured with applies here too.
apt-config dump | grep -i '^Acquire::[a-z]*::proxy ' >"$aptdir/etc/apt/apt.conf.d/90host-proxy" || true
export APT_CONFIG=$aptdir/apt.conf

# Files of this repository, and the functions below, by their content.
content_of() { (cd "$repo" && find "$@" -type f | LC_ALL=C sort | xargs sha256sum); }
# The package by what it installs, not by its file: every build of it stamps its archive members
# and files with the time of the build, so the same program would never be found in the cache.
deb_content() {
  local unpacked
  unpacked=$(mktemp -d)
  dpkg-deb -R "$1" "$unpacked"
  (cd "$unpacked" && find . -printf '%M %U %G %p -> %l\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  rm -rf "$unpacked"
}

work=$(mktemp -d /var/tmp/quadrimo-pi-image.XXXXXX)
# Kept when the build fails, for a person to look at.
cleanup() {
  local status=$?
  if [[ $status -eq 0 ]]; then
    rm -rf --one-file-system "$work"
  else
    echo "$0: failed; the work folder stays: $work" >&2
  fi
}
trap cleanup EXIT

# A small initramfs (busybox and the modules that reach the disks) for the build's own boots of
# the kernel in kernel_deb: its first process (packaging/pi-image/initramfs-init, whose line
# @INSMOD_LINES@ becomes the lines that load these modules, in the order of their dependencies)
# hands the root over to /quadrimo-build/run.sh. Writes $1/vmlinuz and $1/initrd.gz.
build_boot() {
  local into=$1 kernel_deb=$2 kver modules load='' module line initrd=$work/initrd
  dpkg-deb -x "$kernel_deb" "$work/kernel"
  kver=$(ls "$work/kernel/lib/modules")
  depmod -b "$work/kernel" "$kver"
  (cd "$work" && apt-get download -qq busybox-static)
  dpkg-deb -x "$work"/busybox-static_*.deb "$work/busybox"
  mkdir -p "$initrd/bin" "$initrd/proc" "$initrd/sys" "$initrd/dev" "$initrd/newroot" "$initrd/modules"
  cp "$work/busybox/bin/busybox" "$initrd/bin/busybox"
  modules=$(for module in virtio_pci virtio_blk ext4 vfat nls_cp437 nls_ascii virtio_rng; do
    modprobe -d "$work/kernel" -S "$kver" --show-depends "$module"
  done | awk '$1 == "insmod" && !seen[$2]++ {print $2}')
  for module in $modules; do
    cp "$module" "$initrd/modules/"
    load+="insmod /modules/$(basename "$module")"$'\n'
  done
  while IFS= read -r line; do
    if [[ $line == "@INSMOD_LINES@" ]]; then
      printf '%s\n' "$load"
    else
      printf '%s\n' "$line"
    fi
  done <"$repo/packaging/pi-image/initramfs-init" >"$initrd/init"
  chmod 755 "$initrd/init"
  (cd "$initrd" && find . | cpio -o -H newc --quiet | gzip -1) >"$into/initrd.gz"
  cp "$work/kernel/boot/vmlinuz-$kver" "$into/vmlinuz"
  rm -rf --one-file-system "$work/kernel" "$work/busybox" "$initrd" "$work"/busybox-static_*.deb
}

# One of the build's boots: the root and the boot partition in $1 as the first two disks, a
# third disk when $3 names one; the console's log in $1/console.log. Fails unless the stage said
# it finished.
run_stage() {
  local dir=$1 what=$2 build_disk=${3:-} extra=() append="console=ttyAMA0 panic=-1"
  if [[ -n $build_disk ]]; then
    extra=(-drive "file=$build_disk,format=raw,if=none,id=build,readonly=on" -device virtio-blk-pci,drive=build)
    append+=" quadrimo.build_disk"
  fi
  say "$what, inside qemu-system-aarch64 (log: $dir/console.log)"
  # Every core of this machine, up to the 8 that QEMU's virt machine takes.
  local cores
  cores=$(nproc)
  ((cores <= 8)) || cores=8
  timeout 7200 qemu-system-aarch64 -M virt -cpu cortex-a72 -smp "$cores" -m 2048 \
    -display none -monitor none -serial "file:$dir/console.log" -no-reboot -nic none \
    -kernel "$dir/vmlinuz" -initrd "$dir/initrd.gz" -append "$append" \
    -drive "file=$dir/root.ext4,format=raw,if=none,id=root,discard=unmap" -device virtio-blk-pci,drive=root \
    -drive "file=$dir/boot.vfat,format=raw,if=none,id=boot" -device virtio-blk-pci,drive=boot \
    "${extra[@]}" -device virtio-rng-pci || true
  if ! grep -q '^quadrimo-image: stage inside the machine: done' "$dir/console.log"; then
    cp "$dir/console.log" "$cache/failed-console.log"
    tail -40 "$dir/console.log" >&2
    echo "$0: $what did not finish; its console: $cache/failed-console.log" >&2
    exit 1
  fi
}

# The base: Debian's packages and the scoreboard's installed by their own scripts, the
# initramfs made (base.sh). Into $1: root.ext4, boot.vfat, vmlinuz, initrd.gz, console.log.
make_base() {
  local into=$1 root=$work/root file name version arch target
  say "downloading $(wc -l <<<"$manifest") packages"
  apt-get install -qq --download-only "${want[@]}" >/dev/null

  say "debootstrap (first stage, arm64) from $mirror"
  debootstrap --arch=arm64 --foreign --variant=minbase --cache-dir="$cache/debootstrap" \
    --keyring="$keyring" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log" >&2
    exit 1
  }

  # What the stage inside the machine installs: exactly the resolved versions.
  mkdir -p "$root/quadrimo-build/debs"
  declare -A wanted_version
  while read -r name version; do wanted_version[$name]=$version; done <<<"$manifest"
  for file in "$cache"/debs/*.deb; do
    read -r name version arch < <(dpkg-deb --show --showformat='${Package} ${Version} ${Architecture}\n' "$file")
    if [[ ${wanted_version[$name]:-} == "$version" ]]; then
      target=$root/quadrimo-build/debs/${name}_${version#*:}_$arch.deb
      ln "$file" "$target" 2>/dev/null || cp "$file" "$target"
    fi
  done
  # A local repository of exactly those files, and the list of what to install from it: all but
  # the scoreboard's own package, which the image's stage installs over the base.
  (cd "$root/quadrimo-build/debs" && dpkg-scanpackages --multiversion . 2>/dev/null) >"$root/quadrimo-build/debs/Packages"
  awk '$1 != "quadrimo" {print $1 "=" $2}' <<<"$manifest" >"$root/quadrimo-build/packages.txt"
  # Where the Pi's own apt looks later, for updates: the same mirrors.
  {
    echo "deb $mirror bookworm main non-free-firmware"
    echo "deb $mirror bookworm-updates main non-free-firmware"
    [[ -z $security ]] || echo "deb $security bookworm-security main non-free-firmware"
  } >"$root/quadrimo-build/sources.list"
  cp -a "$repo/packaging/pi-image/base-rootfs" "$root/quadrimo-build/base-rootfs"
  install -m 755 "$repo/packaging/pi-image/run.sh" "$root/quadrimo-build/run.sh"
  install -m 644 "$repo/packaging/pi-image/base.sh" "$root/quadrimo-build/stage.sh"

  say "the build's kernel and initramfs"
  build_boot "$into" "$(ls "$root"/quadrimo-build/debs/linux-image-[0-9]*-arm64_*.deb | head -1)"

  say "root filesystem (ext4) and boot partition (FAT)"
  mkfs.ext4 -q -L QUADRIMO_ROOT -d "$root" "$into/root.ext4" 4G
  mkfs.vfat -F 32 -n QUADRIMO -C "$into/boot.vfat" $((boot_mib * 1024)) >/dev/null
  rm -rf --one-file-system "$root"
  run_stage "$into" "the packages' own scripts"
}

# The image: the base with the scoreboard's package and the image's own files and units (finish.sh,
# from a third disk), both filesystems checked, the root shrunk to what it holds and some room for
# updates, an empty data partition, and the card put together. Into $1: the image.
make_image() {
  local img=$1 dir=$work/image build=$work/build file fsck_status block_count root_mib
  mkdir -p "$dir" "$build"
  for file in root.ext4 boot.vfat vmlinuz initrd.gz; do cp --sparse=always "$base/$file" "$dir/$file"; done
  cp -a "$repo/packaging/pi-image/rootfs" "$build/rootfs"
  install -m 755 "$repo/packaging/pi-image/run.sh" "$build/run.sh"
  install -m 644 "$repo/packaging/pi-image/finish.sh" "$build/stage.sh"
  cp "$deb" "$build/quadrimo.deb"
  mkfs.ext4 -q -d "$build" "$work/build.ext4" 64M
  run_stage "$dir" "the image's own files and units" "$work/build.ext4"
  cp "$dir/console.log" "${img%.img}.console.log"

  say "checking the filesystems and shrinking the root"
  # 1: something was put right (the machine powered off without unmounting the root, say).
  fsck_status=0
  e2fsck -fy "$dir/root.ext4" >"$work/e2fsck.log" 2>&1 || fsck_status=$?
  if (( fsck_status > 1 )); then
    cat "$work/e2fsck.log" >&2
    exit 1
  fi
  fsck.vfat -n "$dir/boot.vfat" >/dev/null
  mcopy -o -i "$dir/boot.vfat" "$repo/packaging/pi-image/boot/quadrimo.txt" ::quadrimo.txt
  resize2fs -M "$dir/root.ext4" >/dev/null 2>&1
  # Room for updates, made with the root remounted writable.
  block_count=$(dumpe2fs -h "$dir/root.ext4" 2>/dev/null | awk -F: '/^Block count/ {print $2 + 0}')
  root_mib=$(( (block_count * 4096 / 1048576) + 256 ))
  resize2fs "$dir/root.ext4" "${root_mib}M" >/dev/null 2>&1
  e2fsck -fn "$dir/root.ext4" >/dev/null
  # 4 KiB blocks in groups of 8192, as quadrimo-data makes it anew: a copy of the superblock at
  # block 8192 to repair it from.
  mkfs.ext4 -q -L QUADRIMO_DATA -b 4096 -g 8192 -E lazy_itable_init=0,lazy_journal_init=0 "$dir/data.ext4" "${data_mib}M"

  say "assembling the card: MBR, FAT at 4 MiB, the root after it, the data at the end"
  local boot_start=8192 root_start data_start
  root_start=$((boot_start + boot_mib * 2048))
  data_start=$((root_start + root_mib * 2048))
  truncate -s $(( (data_start + data_mib * 2048) * 512 )) "$img"
  sfdisk --quiet "$img" <<TABLE
label: dos
label-id: 0x51554144
unit: sectors

start=$boot_start, size=$((boot_mib * 2048)), type=c, bootable
start=$root_start, size=$((root_mib * 2048)), type=83
start=$data_start, size=$((data_mib * 2048)), type=83
TABLE
  dd if="$dir/boot.vfat" of="$img" bs=1M seek=$((boot_start / 2048)) conv=notrunc,sparse status=none
  dd if="$dir/root.ext4" of="$img" bs=1M seek=$((root_start / 2048)) conv=notrunc,sparse status=none
  dd if="$dir/data.ext4" of="$img" bs=1M seek=$((data_start / 2048)) conv=notrunc,sparse status=none
}

boot_mib=256
data_mib=64
want=("?priority(required)" "${image_packages[@]}" "$deb")
say "package lists for arm64"
apt-get update -qq
manifest=$(apt-get -s install "${want[@]}" | awk '$1 == "Inst" {gsub(/[()]/, "", $3); print $2, $3}' | sort)
[[ -n $manifest ]] || { echo "$0: apt resolved nothing" >&2; exit 1; }
base_key=$(printf '%s\n' "$manifest" "$boot_mib" \
  "$(content_of tools/lib.sh packaging/pi-image/base.sh packaging/pi-image/base-rootfs packaging/pi-image/run.sh packaging/pi-image/initramfs-init)" \
  "$(declare -f build_boot run_stage make_base)" | sha256sum | cut -c1-16)
key=$(printf '%s\n' "$base_key" "$(deb_content "$deb")" "$data_mib" \
  "$(content_of packaging/pi-image/finish.sh packaging/pi-image/rootfs packaging/pi-image/boot)" \
  "$(declare -f make_image)" | sha256sum | cut -c1-16)
base=$cache/bases/$base_key
cached=$cache/images/$key.img

publish() {
  mkdir -p "$(dirname "$output")"
  cp --sparse=always "$cached" "$output.partial"
  mv "$output.partial" "$output"
  printf '%s\n' "$manifest" >"${output%.img}.manifest"
  say "image: $output ($(du -h --apparent-size "$output" | cut -f1), key $key)"
}
if [[ -f $cached ]]; then
  say "unchanged since an earlier build: from the cache"
  publish
  exit 0
fi

if [[ -f $base/done ]]; then
  say "the base, unchanged since an earlier build: from the cache ($base_key)"
else
  rm -rf "$base"
  mkdir -p "$base.partial"
  make_base "$base.partial"
  touch "$base.partial/done"
  mv "$base.partial" "$base"
  # Two bases are kept: this one and the one before it.
  ls -td "$cache"/bases/*/ | tail -n +3 | while read -r old; do rm -rf --one-file-system "$old"; done
fi

make_image "$work/image.img"
mv "$work/image.img" "$cached"
mv "$work/image.console.log" "$cache/images/$key.console.log"
printf '%s\n' "$manifest" >"$cache/images/$key.manifest"
# Two images are kept: this one and the one before it.
ls -t "$cache"/images/*.img | tail -n +3 | while read -r old; do rm -f "$old" "${old%.img}".*; done
publish
