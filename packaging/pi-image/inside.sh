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
# Run from a copy in memory: the script's own folder goes at the end, and a file still open there
# would keep the root from being remounted read-only, which leaves it to be repaired.
if [[ $0 != /run/inside.sh ]]; then
  mount -t tmpfs tmpfs /run
  cp "$0" /run/inside.sh
  exec /bin/bash /run/inside.sh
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

echo "quadrimo-image: debootstrap's second stage"
/debootstrap/debootstrap --second-stage
mount_system

# The settings are in place before the packages whose scripts read them: the kernel's hook
# writes config.txt and cmdline.txt from /etc/default/raspi-*.
cp -a "$build/rootfs/." /
mkdir -p /boot/firmware
mount -t vfat /dev/vdb /boot/firmware

echo "quadrimo-image: installing $(wc -l <"$build/packages.txt") packages"
# Only the local repository of the resolved files: debootstrap's own lists go, and with them any
# other version.
rm -rf /var/lib/apt/lists/* /etc/apt/sources.list.d/*
echo "deb [trusted=yes] file:$build/debs ./" >/etc/apt/sources.list
apt-get update -q
# The initramfs is made once, at the end, with every package's hooks in place: under emulation
# each run takes many minutes, and the kernel's package and the later packages' triggers would
# each ask for one.
dpkg-divert --local --rename --divert /usr/sbin/update-initramfs.real --add /usr/sbin/update-initramfs
printf '#!/bin/sh\nexit 0\n' >/usr/sbin/update-initramfs
chmod 755 /usr/sbin/update-initramfs
xargs -a "$build/packages.txt" apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confold -o Dpkg::Options::=--force-confdef -o Dpkg::Use-Pty=0
rm /usr/sbin/update-initramfs
dpkg-divert --local --rename --remove /usr/sbin/update-initramfs
# Its hook (raspi-firmware's) then puts the kernel, the initramfs, the device trees, config.txt
# and cmdline.txt on the boot partition.
update-initramfs -c -k all
# The image holds what was installed, not the packages themselves, and its apt looks for updates
# where the build found the packages.
apt-get clean
cp "$build/sources.list" /etc/apt/sources.list

# The kiosk user: no password, so nobody logs in with one; it owns the scoreboard's folder, in a
# way that survives upgrades, because CONFIG.ini is written beside the executable.
adduser --disabled-password --gecos "" kiosk
dpkg-statoverride --update --add kiosk kiosk 0755 /opt/quadrimo
install -m 644 /opt/quadrimo/share/systemd/system/quadrimo-console.service /etc/systemd/system/

systemctl set-default multi-user.target
systemctl enable quadrimo-console.service quadrimo-settings.service quadrimo-grow-root.service \
  systemd-networkd.service systemd-timesyncd.service
# SSH starts only when the settings file asks for it (a condition in its drop-in); the socket
# activation stays off. Wi-Fi is started by the wireless interface itself (a udev rule).
systemctl enable ssh.service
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
