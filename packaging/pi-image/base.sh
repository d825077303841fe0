# shellcheck shell=bash
# The slow part of the Raspberry Pi image's build, which must run on arm64: tools/pi-image.sh boots
# the unpacked root in qemu-system-aarch64 with this script as its first process. It finishes
# debootstrap's second stage, installs the downloaded packages (the kernel, the Pi's firmware, what
# the scoreboard needs and the rest) with the few settings their scripts read (base-rootfs/), makes
# the initramfs and the kiosk user, then powers the machine off. The scoreboard's own package, the
# image's own files and units come after, in a short boot of their own (finish.sh), so that a new
# build of the program or a change of those files does not redo this.
# Nothing here reaches the network: every package is already in /quadrimo-build/debs. The last
# line on the console says whether it all worked.
# Run by run.sh, which makes the machine ready before and powers it off after.
echo "quadrimo-image: debootstrap's second stage"
/debootstrap/debootstrap --second-stage
mount_system

# The settings are in place before the packages whose scripts read them: the kernel's hook
# writes config.txt and cmdline.txt from /etc/default/raspi-*.
cp -a "$build/base-rootfs/." /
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
# fontconfig's cache of every font folder, made again where a package's own trigger changed a
# folder after fontconfig's (xfonts-base's font index): a folder whose cache is out of date is read
# font by font at every start of the scoreboard, seconds at each boot of a Pi.
fc-cache --system-only
# The image holds what was installed, not the packages themselves, and its apt looks for updates
# where the build found the packages.
apt-get clean
cp "$build/sources.list" /etc/apt/sources.list

# The kiosk user: no password, so nobody logs in with one; it owns the scoreboard's folder, in a
# way that survives upgrades, because CONFIG.ini is written beside the executable (dpkg applies
# the override when finish.sh installs the package). A system user: logind then opens its session
# without waiting for logins to be allowed (systemd-user-sessions, which waits for the network's
# start), which a person's account must.
adduser --system --group --home /home/kiosk --shell /bin/bash kiosk
dpkg-statoverride --add kiosk kiosk 0755 /opt/quadrimo

rm -rf /var/lib/apt/lists/* /var/cache/debconf/*-old /var/lib/dpkg/*-old /var/log/*.log /var/log/apt/*
echo "quadrimo-image: the boot partition holds"
ls -l /boot/firmware
cat /boot/firmware/cmdline.txt
rm -rf "$build"
# Freed blocks go back to the image file (the build asks QEMU to pass discards on).
fstrim -v / || true
