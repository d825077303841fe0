#!/usr/bin/env bash
# The Pi image's quadrimo-display-driver on the buses of machines described here (a memory file
# system over /sys/bus, in a mount namespace of its own): which devices' modules it asks modprobe
# for, and that it asks for nothing where no device shows a picture. modprobe is a stand-in that
# records its arguments.
#   display_driver_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib.sh"
require_root
script="$here/../../packaging/pi-image/rootfs/usr/local/sbin/quadrimo-display-driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >"$RECORD"\n' >"$work/bin/modprobe"
chmod 755 "$work/bin/modprobe"

failures=0

# device BUS NAME MODALIAS [CLASS]: a device on the described machine.
device() {
  mkdir -p "$bus/$1/devices/$2"
  printf '%s\n' "$3" >"$bus/$1/devices/$2/modalias"
  [[ -z ${4:-} ]] || printf '%s\n' "$4" >"$bus/$1/devices/$2/class"
}
# behind PCI_DEVICE NAME MODALIAS: a device that a PCI device's driver made (a virtio device).
behind() {
  mkdir -p "$bus/pci/devices/$1/$2"
  printf '%s\n' "$3" >"$bus/pci/devices/$1/$2/modalias"
}

virtual_machine() {
  device pci 0000:00:00.0 pci:v00001B36d00000008sv00001AF4sd00001100bc06sc00i00 0x060000
  device pci 0000:00:02.0 pci:v00001AF4d00001050sv00001AF4sd00001100bc03sc80i00 0x038000
  behind 0000:00:02.0 virtio1 virtio:d00000010v00001AF4
  device pci 0000:00:04.0 pci:v00001AF4d00001000sv00001AF4sd00000001bc02sc00i00 0x020000
  behind 0000:00:04.0 virtio3 virtio:d00000001v00001AF4
  device platform 9000000.pl011 'of:Npl011T(null)Carm,pl011Carm,primecell'
}
pi4() {
  device platform gpu 'of:NgpuT(null)Cbrcm,bcm2711-vc5'
  device platform fef00700.hdmi 'of:NhdmiT(null)Cbrcm,bcm2711-hdmi0'
  device platform fe340000.mmc 'of:NmmcT(null)Cbrcm,bcm2711-emmc2'
  device pci 0000:01:00.0 pci:v00001106d00003483sv00001106sd00003483bc0Csc03i30 0x0c0330
}
pi3() {
  device platform soc:gpu 'of:NgpuT<NULL>Cbrcm,bcm2835-vc4'
  device platform 3f980000.usb 'of:NusbT<NULL>Cbrcm,bcm2835-usb'
}
nothing_to_show_on() {
  device pci 0000:00:04.0 pci:v00001AF4d00001000sv00001AF4sd00000001bc02sc00i00 0x020000
  device platform fe340000.mmc 'of:NmmcT(null)Cbrcm,bcm2711-emmc2'
}

# check NAME MACHINE EXPECTED: what modprobe was asked on MACHINE ("(not run)" when nothing).
check() {
  local got
  got=$(RECORD="$work/record" PATH="$work/bin:$PATH" script="$script" machine=$2 \
    unshare -m bash -c "set -e; $(declare -f device behind "$2"); mount -t tmpfs tmpfs /sys/bus
      bus=/sys/bus; mkdir -p \$bus/pci/devices \$bus/platform/devices; $2
      rm -f \"\$RECORD\"; bash \"\$script\" >/dev/null; cat \"\$RECORD\" 2>/dev/null || echo '(not run)'")
  if [[ $got == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: modprobe was asked '$got', not '$3'"
    failures=$((failures + 1))
  fi
}

check "a virtual machine's GPU, and the virtio device behind it" virtual_machine \
  "--all --use-blacklist --quiet pci:v00001AF4d00001050sv00001AF4sd00001100bc03sc80i00 virtio:d00000010v00001AF4"
check "a Pi 4's display (vc4), not its HDMI port, card or USB controller" pi4 \
  "--all --use-blacklist --quiet of:NgpuT(null)Cbrcm,bcm2711-vc5"
check "a Pi 3's display" pi3 "--all --use-blacklist --quiet of:NgpuT<NULL>Cbrcm,bcm2835-vc4"
check "nothing asked for where no device shows a picture" nothing_to_show_on "(not run)"

((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
