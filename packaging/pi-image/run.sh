#!/bin/bash
# The first process of each of the two boots that build the Raspberry Pi image inside
# qemu-system-aarch64 (tools/pi-image.sh): it makes the machine ready, runs the stage that the build
# put beside it (/quadrimo-build/stage.sh: base.sh, then finish.sh), and powers the machine off.
# The last line on the console says whether the stage worked.
#
#   /dev/vda  the root (ext4), mounted as / by the build's small initramfs
#   /dev/vdb  the boot partition (FAT), mounted on /boot/firmware by the stage
set -euo pipefail
# Run from a copy in memory: the script's own folder goes at the end, and a file still open there
# would keep the root from being remounted read-only, which leaves it to be repaired.
if [[ $0 != /run/run.sh ]]; then
  mount -t tmpfs tmpfs /run
  cp "$0" /run/run.sh
  exec /bin/bash /run/run.sh
fi
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8 LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive DEBCONF_NONINTERACTIVE_SEEN=true
build=/quadrimo-build

finish() {
  local status=$?
  trap - EXIT
  cd /
  umount /boot/firmware 2>/dev/null || true
  sync
  mount -o remount,ro / 2>/dev/null || true
  sync
  if [[ $status -eq 0 ]]; then
    echo "quadrimo-image: stage inside the machine: done"
  else
    echo "quadrimo-image: stage inside the machine: FAILED with status $status"
  fi
  # PID 1 must not end: power the machine off instead, which ends QEMU.
  mountpoint -q /proc || mount -t proc proc /proc
  echo o >/proc/sysrq-trigger
  sleep 60
}
trap finish EXIT

# debootstrap unmounts what it finds mounted when it ends: mounted again after it.
mount_system() {
  mountpoint -q /proc || mount -t proc proc /proc
  mountpoint -q /sys || mount -t sysfs sysfs /sys
  mkdir -p /dev/pts /dev/shm
  mountpoint -q /dev/pts || mount -t devpts devpts /dev/pts
  mountpoint -q /dev/shm || mount -t tmpfs tmpfs /dev/shm
  mountpoint -q /run || mount -t tmpfs tmpfs /run
  mountpoint -q /tmp || mount -t tmpfs tmpfs /tmp
}
# debootstrap's first stage leaves /proc a link to the building machine's own.
if [[ -L /proc ]]; then
  rm /proc
  mkdir /proc
fi
mount_system
echo 1 >/proc/sys/kernel/sysrq

# Read whole before it runs, so that nothing stays open in the folder that the stage removes.
source "$build/stage.sh"
