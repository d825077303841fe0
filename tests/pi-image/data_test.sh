#!/usr/bin/env bash
# The Pi image's quadrimo-data on partitions made here (files on loop devices): a sound one is
# mounted and laid over the scoreboard's folder, so that CONFIG.ini written there lands on it; one
# whose first superblock is damaged is repaired from the copy, the game kept; one beyond repair is
# made anew and used; with no partition at all the game is kept in memory. Each case runs in a
# mount namespace of its own, so nothing of the machine is touched.
#   data_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib.sh"
require_root
script="$here/../../packaging/pi-image/rootfs/usr/local/sbin/quadrimo-data"
work=$(mktemp -d)
loop=
cleanup() {
  [[ -z $loop ]] || losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $1; its log:"
  cat "$work/log"
  failures=$((failures + 1))
}

# A partition as the image makes it (64 MiB, 4 KiB blocks in groups of 8192), holding a game.
fresh_partition() {
  rm -f "$work/data.ext4"
  mkfs.ext4 -q -F -L QUADRIMO_DATA -b 4096 -g 8192 "$work/data.ext4" 64M
  mkdir -p "$work/seed/game"
  printf '[INFO]\r\nPONTOS1=7\r\n' >"$work/seed/game/CONFIG.ini"
  debugfs -w -R "mkdir game" "$work/data.ext4" >/dev/null 2>&1
  debugfs -w -R "write $work/seed/game/CONFIG.ini game/CONFIG.ini" "$work/data.ext4" >/dev/null 2>&1
}
zero_at() { dd if=/dev/zero of="$work/data.ext4" bs=1024 count=1 seek=$(($1 / 1024)) conv=notrunc status=none; }

# run DEVICE COMMANDS: quadrimo-data on DEVICE (always named: the partition it would find by itself
# is this machine's), then COMMANDS in the same namespace, with the scoreboard's folder at $folder
# and the partition at $data.
run_data() {
  local device=$1 commands=$2
  mkdir -p "$work/folder" "$work/mnt"
  printf 'program\n' >"$work/folder/quadrimo"
  QUADRIMO_DATA=$work/mnt QUADRIMO_FOLDER=$work/folder QUADRIMO_OWNER=root \
    unshare -m --propagation private bash -c '
      bash "$1" $2 >"$3/log" 2>&1 || echo "status $?" >>"$3/log"
      folder=$3/folder data=$3/mnt
      eval "$4"' _ "$script" "$device" "$work" "$commands"
}

attach() {
  [[ -z $loop ]] || losetup -d "$loop"
  loop=$(losetup --find --show "$work/data.ext4")
}

fresh_partition
attach
got=$(run_data "$loop" 'cat "$folder/CONFIG.ini"; printf "[INFO]\r\nPONTOS1=8\r\n" >"$folder/CONFIG.ini.tmp" && mv "$folder/CONFIG.ini.tmp" "$folder/CONFIG.ini"; cat "$data/game/CONFIG.ini"; cat "$folder/quadrimo"')
[[ $got == $'[INFO]\r\nPONTOS1=7\r\n[INFO]\r\nPONTOS1=8\r\nprogram' ]] && grep -q 'data partition ready' "$work/log" &&
  echo "ok: a sound partition holds the game, and what the folder takes goes to it" || fail "a sound partition: got '$got'"
[[ $(debugfs -R "cat game/CONFIG.ini" "$work/data.ext4" 2>/dev/null) == $'[INFO]\r\nPONTOS1=8\r' ]] &&
  echo "ok: the game written through the folder is on the partition" || fail "the partition does not hold the new game"
[[ ! -e $work/folder/CONFIG.ini ]] && echo "ok: the folder itself is not written" || fail "the folder itself was written"

# Mounted without delayed allocation: a file written just before a power cut (SSH's host keys,
# which ssh-keygen does not sync) is there whole or not at all.
attach
got=$(run_data "$loop" 'findmnt -n -o OPTIONS "$data" | tr , "\n" | grep -x nodelalloc || true')
[[ $got == nodelalloc ]] && echo "ok: new files reach the card whole (no delayed allocation)" ||
  fail "the data partition's mount options: got '$got'"

zero_at 1024
attach
got=$(run_data "$loop" 'cat "$folder/CONFIG.ini"')
[[ $got == $'[INFO]\r\nPONTOS1=8\r' ]] && grep -q 'repairing' "$work/log" && ! grep -q 'made anew' "$work/log" &&
  echo "ok: a damaged first superblock is repaired, the game kept" || fail "a damaged superblock: got '$got'"

zero_at 1024
zero_at $((8192 * 4096))
attach
got=$(run_data "$loop" 'ls "$folder"; touch "$folder/CONFIG.ini"; ls "$data/game"')
[[ $got == $'quadrimo\nCONFIG.ini' ]] && grep -q 'could not be repaired: it is made anew' "$work/log" &&
  [[ $(blkid -o value -s LABEL "$loop") == QUADRIMO_DATA ]] &&
  echo "ok: a partition beyond repair is made anew, empty, and used" || fail "beyond repair: got '$got'"

got=$(run_data "$work/no-such-partition" 'touch "$folder/CONFIG.ini"; findmnt -n -o FSTYPE "$data"')
[[ $got == tmpfs ]] && grep -q 'in memory only' "$work/log" &&
  echo "ok: with no partition the game is kept in memory, and the scoreboard still has its folder" || fail "no partition: got '$got'"
exit $((failures > 0))
