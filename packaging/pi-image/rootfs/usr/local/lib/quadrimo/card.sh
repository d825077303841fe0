# shellcheck shell=bash
# The card's partitions, found by their place on the disk that holds the root, not by their labels:
# a partition whose superblock is damaged has no label, and waiting for udev to publish the labels
# would hold every boot back by seconds.

# card_partition NUMBER: the device of the card's partition NUMBER (1 boot, 2 root, 3 data).
card_partition() {
  local number=$1 root disk_name part
  root=$(findmnt -n -o SOURCE /)
  root=$(readlink -f "$root")
  part=/sys/class/block/$(basename "$root")
  [[ -e $part/partition ]] || return 1
  disk_name=$(basename "$(readlink -f "$part/..")")
  for part in /sys/class/block/"$disk_name"/"$disk_name"*; do
    if [[ -e $part/partition && $(<"$part/partition") == "$number" ]]; then
      echo "/dev/$(basename "$part")"
      return 0
    fi
  done
  return 1
}
