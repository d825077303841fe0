# shellcheck shell=bash
# The card's partitions, found by their place on the disk that holds the root, not by their labels:
# a partition whose superblock is damaged has no label, and waiting for udev to publish the labels
# would hold every boot back by seconds. Only bash's own commands are used: while the system boots,
# every process started costs a fraction of a second on the scoreboard's way to the screen.

# card_partition NUMBER NAME: sets the variable NAME to the device of the card's partition NUMBER
# (1 boot, 2 root, 3 data); fails when the root is not a partition or the card has no such one.
card_partition() {
  local number=$1 root='' numbers point disk part found here=$PWD
  local -n card_device=$2
  card_device=''
  # The root's device numbers, from the mount table (id, parent, major:minor, root, mount point...).
  while read -r _ _ numbers _ point _; do
    [[ $point == / ]] && root=$numbers
  done </proc/self/mountinfo
  [[ -n $root && -e /sys/dev/block/$root/partition ]] || return 1
  # The disk is the folder above the partition's in sysfs; cd -P resolves the links without readlink.
  builtin cd -P "/sys/dev/block/$root/.." 2>/dev/null || return 1
  disk=$PWD
  builtin cd "$here" || return 1
  for part in "$disk/${disk##*/}"*; do
    [[ -e $part/partition ]] || continue
    read -r found <"$part/partition" || continue
    if [[ $found == "$number" ]]; then
      card_device=/dev/${part##*/}
      return 0
    fi
  done
  return 1
}

# mounted PATH: whether something is mounted at PATH.
mounted() {
  local point
  while read -r _ _ _ _ point _; do
    [[ $point == "$1" ]] && return 0
  done </proc/self/mountinfo
  return 1
}
