#!/bin/bash
# The part of the Raspberry Pi image's build that must run on arm64: tools/pi-image.sh boots the
# unpacked root in qemu-system-aarch64 with this script as its first process. It finishes
# debootstrap's second stage, installs the downloaded packages (the kernel, the Pi's firmware, the
# scoreboard and the rest), lays the image's own files over the root and configures it, then
# powers the machine off. Nothing here reaches the network: every package is already in
# /quadrimo-build/debs. The last line on the console says whether it all worked.
#
#   /dev/vda  the root (ext4), mounted as / by the build's small initramfs
#   /dev/vdb  the boot partition (FAT), mounted on /boot/firmware
set -euo pipefail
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

echo "quadrimo-image: debootstrap's second stage"
/debootstrap/debootstrap --second-stage
mount_system

# The settings are in place before the packages whose scripts read them: the kernel's hook
# writes config.txt and cmdline.txt from /etc/default/raspi-*.
cp -a "$build/rootfs/." /
mkdir -p /boot/firmware
mount -t vfat /dev/vdb /boot/firmware

echo "quadrimo-image: installing $(find "$build/debs" -name '*.deb' | wc -l) packages"
# debootstrap leaves its package lists behind; without them apt takes every package from the
# files given, which are the exact versions resolved for the image.
rm -rf /var/lib/apt/lists/*
apt-get install -y -q --no-install-recommends --no-download \
  -o Dpkg::Options::=--force-confold -o Dpkg::Options::=--force-confdef \
  -o Dpkg::Use-Pty=0 "$build"/debs/*.deb
# The image holds what was installed, not the packages themselves.
apt-get clean

# The kiosk user: no password, so nobody logs in with one; it owns the scoreboard's folder, in a
# way that survives upgrades, because CONFIG.ini is written beside the executable.
adduser --disabled-password --gecos "" kiosk
dpkg-statoverride --update --add kiosk kiosk 0755 /opt/quadrimo
install -m 644 /opt/quadrimo/share/systemd/system/quadrimo-console.service /etc/systemd/system/

systemctl set-default multi-user.target
systemctl enable quadrimo-console.service quadrimo-settings.service quadrimo-grow-root.service \
  systemd-networkd.service systemd-timesyncd.service
# SSH starts only when the settings file asks for it (a condition in its drop-in); the socket
# activation stays off. Wi-Fi starts when the settings give it a network.
systemctl enable ssh.service wpa_supplicant@wlan0.service
systemctl disable ssh.socket 2>/dev/null || true
systemctl disable wpa_supplicant.service 2>/dev/null || true
# Every card makes its own SSH host keys and machine id (which also identifies it to DHCP):
# an empty machine-id makes the first boot write one.
rm -f /etc/ssh/ssh_host_*
: >/etc/machine-id
rm -f /var/lib/dbus/machine-id

rm -rf /var/lib/apt/lists/* /var/cache/debconf/*-old /var/lib/dpkg/*-old /var/log/*.log /var/log/apt/*
echo "quadrimo-image: the boot partition holds"
ls -l /boot/firmware
cat /boot/firmware/cmdline.txt
rm -rf "$build"
# Freed blocks go back to the image file (the build asks QEMU to pass discards on).
fstrim -v / || true
