#!/usr/bin/env bash
# The Pi image's quadrimo-settings turns the scoreboard's lines of quadrimo.txt (FOLLOW, VIEW_PORT,
# ALLOW_HOST) into the options its console unit passes on, and refuses a value that holds more than
# its option takes: anybody with the card writes that file. Each case runs in a mount namespace of
# its own with an empty /run, so nothing of the machine is touched (no HOSTNAME, no Wi-Fi, SSH off).
#   settings_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib.sh"
require_root
script="$here/../../packaging/pi-image/rootfs/usr/local/sbin/quadrimo-settings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case NAME EXPECTED-OPTIONS LINE...: EXPECTED-OPTIONS empty means no options at all.
case_of() {
  local name=$1 expected=$2
  shift 2
  printf '%s\r\n' "$@" >"$work/quadrimo.txt"
  local got
  got=$(unshare -m bash -c '
    mount -t tmpfs none /run
    bash "$1" "$2" >"$3/log" 2>&1
    cat /run/quadrimo-settings/quadrimo.env 2>/dev/null || true' _ "$script" "$work/quadrimo.txt" "$work")
  local want=""
  [[ -z $expected ]] || want="QUADRIMO_OPTIONS=$expected"
  if [[ "$got" == "$want" ]]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: got '$got', wanted '$want'; its log:"
    cat "$work/log"
    failures=$((failures + 1))
  fi
}

case_of "nothing set, no options" "" "FOLLOW=" "VIEW_PORT=" "ALLOW_HOST="
case_of "a follower of an address" "--follow 192.168.1.20" "FOLLOW=192.168.1.20"
case_of "a follower of a name with a port, views off" "--follow placar.local:8023 --view-port 0" \
  "FOLLOW = \"placar.local:8023\"" "VIEW_PORT=0"
case_of "a follower of an IPv6 address" "--follow [fe80::1]:1023" "FOLLOW=[fe80::1]:1023"
case_of "views moved, leading zeros dropped" "--view-port 8023" "view_port=08023"
case_of "host names, one per line" "--allow-host placar.escola.example.org --allow-host placar2" \
  "ALLOW_HOST=placar.escola.example.org" "ALLOW_HOST=placar2"
case_of "a follower address with more in it is refused" "" 'FOLLOW=x --view-port 1 $(reboot)'
case_of "a follower address with blanks is refused" "" "FOLLOW=a b"
case_of "a port over 65535 is refused" "" "VIEW_PORT=70000"
case_of "a port that is no number is refused" "" "VIEW_PORT=-1"
case_of "a host name with a semicolon is refused, the good one kept" "--allow-host good.lan" \
  "ALLOW_HOST=bad;name" "ALLOW_HOST=good.lan"
exit $((failures > 0))
