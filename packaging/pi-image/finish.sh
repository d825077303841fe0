# shellcheck shell=bash
# The scoreboard's package and the image's own files and units, laid over the base that base.sh
# installed, in a boot of a minute or so: a new build of the program or a change of these files
# does not redo the base, which holds everything the package depends on. The build's third disk
# holds this script, the package (quadrimo.deb) and rootfs/ at /quadrimo-build. Run by run.sh,
# which makes the machine ready before and powers it off after.
echo "quadrimo-image: the scoreboard's package"
dpkg -i "$build/quadrimo.deb"
echo "quadrimo-image: the image's own files"
cp -a "$build/rootfs/." /

# The console unit stays where the package puts it, so that upgrading the package updates it.
systemctl link /opt/quadrimo/share/systemd/system/quadrimo-console.service
systemctl set-default multi-user.target
systemctl enable quadrimo-console.service quadrimo-data.service quadrimo-settings.service \
  quadrimo-hotspot.service quadrimo-display-driver.service systemd-networkd.service systemd-timesyncd.service
# The kiosk's runtime folder, which its login session waits for, is made while logind starts
# rather than once the session asks for it.
printf '[Unit]\nWants=user-runtime-dir@%s.service\n' "$(id -u kiosk)" \
  >/etc/systemd/system/quadrimo-console.service.d/quadrimo-runtime-dir.conf
# SSH starts only when the settings file asks for it (a condition in its drop-in); the socket
# activation stays off. Wi-Fi is started by the wireless interface itself (a udev rule), the
# access point by quadrimo-hotspot; nothing waits for the network.
systemctl enable ssh.service
systemctl disable ssh.socket wpa_supplicant.service hostapd.service systemd-networkd-wait-online.service 2>/dev/null || true
# What a scoreboard never needs, all of which would write to the read-only root: updates and
# indexes in the background, checks of LVM snapshots, the random seed file (the kernel seeds
# itself from the Pi's hardware generator).
systemctl mask apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer man-db.timer \
  e2scrub_all.timer e2scrub_reap.service fstrim.timer systemd-random-seed.service
# Every unit and generator that runs at boot is time on the scoreboard's way to the screen (a Pi's
# first seconds are slow, emulation's more so). None of these serves it: the kernel's debugging,
# tracing and configuration file systems, huge pages, message queues and FUSE; loading modules that
# nothing here uses (device mapper, loop, FUSE, configfs, EFI's pstore) and making device nodes for
# modules that are never loaded; the pstore's archive; network settings from the kernel's command
# line. The kiosk's login session runs no units of its own, so it needs no service manager.
systemctl mask dev-hugepages.mount dev-mqueue.mount sys-kernel-debug.mount sys-kernel-tracing.mount \
  sys-kernel-config.mount sys-fs-fuse-connections.mount modprobe@dm_mod.service \
  modprobe@configfs.service modprobe@efi_pstore.service modprobe@fuse.service modprobe@loop.service \
  kmod-static-nodes.service systemd-pstore.service systemd-network-generator.service \
  "user@$(id -u kiosk).service"
# Generators run before any unit starts. Only those for the fstab, the consoles and debugging on the
# kernel's command line have anything to do here: no encrypted, verity or integrity disks, no GPT
# partitions to find, no hibernation, no SysV scripts or rc.local, no offline updates.
mkdir -p /etc/systemd/system-generators
for generator in cryptsetup gpt-auto hibernate-resume integritysetup rc-local run system-update \
  sysv veritysetup; do
  ln -sfn /dev/null "/etc/systemd/system-generators/systemd-$generator-generator"
done

# Where the data partition and the state kept in memory are mounted.
mkdir -p /var/lib/quadrimo /var/lib/systemd/timesync /var/lib/systemd/rfkill /var/lib/systemd/linger \
  /var/lib/systemd/backlight
# Every card makes its own SSH host keys (on the data partition); the machine id is made anew at
# every boot (an empty file on a read-only root), and D-Bus reads it through this link.
rm -f /etc/ssh/ssh_host_*
: >/etc/machine-id
ln -sfn /etc/machine-id /var/lib/dbus/machine-id
# A Pi's clock starts in the past at every boot: a date of the last password change would lie in
# the future and make every login warn about it. No passwords are used at all.
sed -i -E 's/^([^:]*:[^:]*:)[0-9]*:/\1:/' /etc/shadow

echo "quadrimo-image: enabled units"
systemctl list-unit-files --state=enabled --no-legend --no-pager | awk '{print "  " $1}' || true
cd /
umount "$build"
rmdir "$build"
# Freed blocks go back to the image file (the build asks QEMU to pass discards on).
fstrim -v / || true
