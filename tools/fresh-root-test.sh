#!/usr/bin/env bash
# Runs the README's test command on a truly fresh Debian 12: builds a minimal root with
# `debootstrap --variant=minbase bookworm`, clones the committed HEAD of this repository into it
# and runs `bash tools/test.sh` there as root, in a chroot with /proc, /sys, /dev and /dev/shm
# mounted. Whatever the tests need must come from the project's own install step, since the root
# starts with nothing but minbase.
#
#   tools/fresh-root-test.sh [--deps-only] [FOLDER]
#
# FOLDER receives the root and is kept afterwards; without it a temporary folder under /var/tmp
# is used and removed at the end. --deps-only stops once `tools/install-deps.sh test` has
# succeeded in the root (a quick check of the install step). Needs root and the network to the
# Debian mirror that this machine's apt uses (and npm's registry for the browser tests). Not part
# of CI: on 2 cores a full run takes well over half an hour.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

require_root "debootstrap, mount and chroot"
# A mount namespace of its own: the mounts below are never seen by this machine, and they go
# with the namespace even when this script is killed before its cleanup.
if [[ "${QUADRIMO_FRESH_ROOT_NS:-}" != 1 ]]; then
  exec env QUADRIMO_FRESH_ROOT_NS=1 unshare -m --propagation private bash "$0" "$@"
fi

mounts=()
root=
keep=1
cleanup() {
  local status=$?
  for (( i = ${#mounts[@]} - 1; i >= 0; i-- )); do
    umount -R "${mounts[i]}" 2>/dev/null || umount -lR "${mounts[i]}" 2>/dev/null || true
  done
  if [[ $keep -eq 0 ]]; then
    # Removed only when nothing is mounted below it any more.
    if findmnt -rn -o TARGET | grep -q -e "^$root/" -e "^$root\$"; then
      echo "$0: $root still has mounts; left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  exit "$status"
}
# The whole run is one function, read in full before it starts: editing this file meanwhile
# cannot change what runs.
main() {
  deps_only=0
  if [[ "${1:-}" == --deps-only ]]; then
    deps_only=1
    shift
  fi
  commit=$(git -C "$repo" rev-parse HEAD)

  if [[ $# -ge 1 ]]; then
    root=$(realpath -m "$1")
    keep=1
    mkdir -p "$root"
  else
    root=$(mktemp -d /var/tmp/quadrimo-root.XXXXXX)
    keep=0
  fi
  trap cleanup EXIT INT TERM
  # The root's own / : every user in it (apt's _apt, the kiosk user of the install tests) walks it.
  chmod 755 "$root"

  # The mirrors this machine's apt already uses, read from its configuration at run time.
  mirror=${QUADRIMO_MIRROR:-$(archive_of bookworm/main)}
  [[ -n "$mirror" ]] || mirror=$(apt-cache policy | awk '$3 ~ /\/main$/ && $3 !~ /security/ && $2 ~ /^[a-z]+:\/\// {print $2; exit}')
  security=$(archive_of bookworm-security/main)
  if [[ -z "$mirror" ]]; then
    echo "$0: no Debian mirror found in this machine's apt configuration; set QUADRIMO_MIRROR" >&2
    exit 2
  fi

  command -v debootstrap >/dev/null 2>&1 || {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
      debootstrap >/dev/null
  }

  echo "== debootstrap --variant=minbase bookworm into $root (mirror $mirror)"
  if [[ ! -x "$root/usr/bin/apt-get" ]]; then
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
      tail -20 "$root.debootstrap.log" >&2
      exit 1
    }
    rm -f "$root.debootstrap.log"
  fi
  {
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    if [[ -n "$security" ]]; then echo "deb $security bookworm-security main"; fi
  } >"$root/etc/apt/sources.list"
  # A proxy that this machine's apt is configured with applies in the root too.
  apt-config dump | grep -i '^Acquire::[a-z]*::proxy ' >"$root/etc/apt/apt.conf.d/90host-proxy" || true
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # debootstrap writes no /etc/hosts; every installed Debian has one, as its installer writes it,
  # and a program that looks up "localhost" finds it there.
  if [[ ! -e $root/etc/hosts ]]; then
    printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\nff02::1\t\tip6-allnodes\nff02::2\t\tip6-allrouters\n' >"$root/etc/hosts"
  fi

  echo "== clone of $commit"
  # Where the clone sits, relative to the root: root's home, as a developer would clone it.
  clone=root/$(basename "$repo")
  rm -rf "${root:?}/$clone"
  git init -q "$root/$clone"
  git -C "$root/$clone" fetch -q "$repo" "$commit"
  git -C "$root/$clone" checkout -q --detach FETCH_HEAD

  # Certificates that this machine trusts on its own (a network that inspects TLS signs with
  # them) are trusted in the root too, once the install step brings ca-certificates.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi

  # The root is a mount point of its own, as / is on a real machine: the tests' `unshare -m`
  # makes it private and fails where it is a plain folder.
  mount --bind "$root" "$root" && mounts+=("$root")
  for dir in proc sys dev; do
    mkdir -p "$root/$dir"
  done
  mount -t proc proc "$root/proc" && mounts+=("$root/proc")
  mount --rbind /sys "$root/sys" && mounts+=("$root/sys")
  mount --make-rslave "$root/sys"
  mount --rbind /dev "$root/dev" && mounts+=("$root/dev")
  mount --make-rslave "$root/dev"
  # The root's own /dev/shm, so that nothing in it lands in this machine's.
  mkdir -p "$root/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" && mounts+=("$root/dev/shm")

  if [[ $deps_only -eq 1 ]]; then
    steps='bash tools/install-deps.sh test'
  else
    steps='bash tools/test.sh'
  fi
  echo "== in the root: $steps"
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    QUADRIMO_FUZZ_SECONDS="${QUADRIMO_FUZZ_SECONDS:-60}" \
    bash -c "cd /$clone && $steps"
  echo "== passed in the fresh root: $steps"
}

main "$@"
