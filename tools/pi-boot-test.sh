#!/usr/bin/env bash
# Boots the Raspberry Pi image under qemu-system-aarch64 and runs every check of
# tests/pi-image/boot.test.js on it, with nothing done by hand: the start screen on the KMS
# screen with its QR code, the program that systemd started on tty1 as the kiosk user, a claim
# and steps from the host, the program killed and brought back, Esc, the clock, a television
# switched off and on and one that is off at boot, quadrimo.txt, the hall's own Wi-Fi joined by a
# phone (virtual radios), power cuts with the root never written, and a damaged data partition.
#
#   tools/pi-boot-test.sh [--image FILE] [--power-cuts N] [--sd-card] [--work FOLDER]
#
# --sd-card slows the emulated disk to an SD card's pace for every boot (tests/pi-image/machine.js).
# Without --image the image is built first (tools/pi-image.sh; seconds when it is cached). The
# machine boots a copy of it in FOLDER (default build-pi/boot-test), where the consoles' logs,
# any failing screenshot and the figures (summary.txt) stay afterwards. Needs root (a network
# namespace of its own, so that ports 1022 and 2222 on its loopback are the machine's). Not part
# of CI: on 2 cores the checks before the power cuts take 7 to 10 minutes, and each cut, with the
# boot after it, about a minute more.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

if ! in_netns; then
  image=
  cuts=20
  sd_card=0
  work=$repo/build-pi/boot-test
  while [[ $# -gt 0 ]]; do
    case $1 in
      --image) image=$(realpath "$2"); shift 2 ;;
      --power-cuts) cuts=$2; shift 2 ;;
      --sd-card) sd_card=1; shift ;;
      --work) work=$(realpath -m "$2"); shift 2 ;;
      *) echo "usage: $0 [--image FILE] [--power-cuts N] [--sd-card] [--work FOLDER]" >&2; exit 2 ;;
    esac
  done
  require_root "a network namespace of its own"
  bash "$repo/tools/install-deps.sh" pi-image
  if [[ -z $image ]]; then
    bash "$repo/tools/pi-image.sh"
    image=$repo/build-pi/quadrimo-raspi-arm64.img
  fi
  rm -rf "$work"
  mkdir -p "$work"
  # What the run inside the namespace needs of these choices; it gets no arguments.
  export QUADRIMO_PI_IMAGE=$image QUADRIMO_PI_WORK=$work QUADRIMO_PI_POWER_CUTS=$cuts QUADRIMO_PI_SD_CARD=$sd_card
fi
rerun_in_netns
cd "$repo/tests/pi-image"
status=0
# On two of this machine's cores, whatever it has: the figures of every run are then measured as
# the first ones were, on a machine of 2 cores shared by QEMU and the checks.
host_cores=()
(($(nproc) <= 2)) || host_cores=(taskset -c 0,1)
"${host_cores[@]}" node --test boot.test.js || status=$?
# The card's copy is large; the logs and figures stay.
rm -f "$QUADRIMO_PI_WORK/card.img" "$QUADRIMO_PI_WORK/data-copy.ext4"
echo "logs and figures: $QUADRIMO_PI_WORK"
exit "$status"
