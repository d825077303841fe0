#!/usr/bin/env bash
# The Pi image's quadrimo-settings turns the scoreboard's lines of quadrimo.txt (FOLLOW, VIEW_PORT,
# ALLOW_HOST) into the options its console unit passes on, and refuses a value that holds more than
# its option takes: anybody with the card writes that file. It also describes the hall's own Wi-Fi
# (HOTSPOT...): a network name and password made once per card and kept on its data partition,
# unless the file sets them. Each case runs in a mount namespace of its own with an empty /run and
# a data folder of the test's, so nothing of the machine is touched (no HOSTNAME, SSH off).
#   settings_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib.sh"
require_root
script="$here/../../packaging/pi-image/rootfs/usr/local/sbin/quadrimo-settings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# settings LINE...: runs the script on a quadrimo.txt of these lines; what it wrote under /run is
# copied to $work/out, its output to $work/log. The data folder stays from one run to the next,
# as the card's data partition does from one boot to the next.
mkdir -p "$work/data"
settings() {
  printf '%s\r\n' "$@" >"$work/quadrimo.txt"
  rm -rf "$work/out"
  QUADRIMO_DATA=$work/data unshare -m bash -c '
    mount -t tmpfs none /run
    bash "$1" "$2" >"$3/log" 2>&1
    cp -a /run/quadrimo-settings "$3/out"' _ "$script" "$work/quadrimo.txt" "$work"
}
fail() {
  echo "FAILED: $1; its log:"
  cat "$work/log"
  failures=$((failures + 1))
}

# case NAME EXPECTED-OPTIONS LINE...: EXPECTED-OPTIONS empty means no options at all.
case_of() {
  local name=$1 expected=$2
  shift 2
  settings "$@"
  local got
  got=$(cat "$work/out/quadrimo.env" 2>/dev/null || true)
  local want=""
  [[ -z $expected ]] || want="QUADRIMO_OPTIONS=$expected"
  if [[ "$got" == "$want" ]]; then
    echo "ok: $name"
  else
    fail "$name: got '$got', wanted '$want'"
  fi
}

# A value of a KEY=value file, without the quotes around it.
value_of() {
  local line
  line=$(grep -m1 "^$1=" "$2" | tr -d '\r')
  line=${line#*=}
  line=${line#\"}
  printf '%s' "${line%\"}"
}

# hotspot_case NAME MODE NETWORK PASSWORD SHOWN LINE...: the hotspot's description after a run on
# these lines; MODE empty means no hotspot at all; SHOWN is yes when the scoreboard is given the
# network at once (wifi.txt). NETWORK and PASSWORD are patterns.
hotspot_case() {
  local name=$1 mode=$2 network=$3 password=$4 shown=$5
  shift 5
  settings "$@"
  local file=$work/out/hotspot.txt
  if [[ -z $mode ]]; then
    [[ ! -e $file && ! -e $work/out/wifi.txt ]] && echo "ok: $name" || fail "$name: a hotspot was described"
    return
  fi
  local got_mode got_network got_password got_shown=no
  got_mode=$(value_of HOTSPOT "$file")
  got_network=$(value_of WIFI_NETWORK "$file")
  got_password=$(value_of WIFI_PASSWORD "$file")
  [[ -e $work/out/wifi.txt ]] && cmp -s "$file" "$work/out/wifi.txt" && got_shown=yes
  # shellcheck disable=SC2053
  if [[ $got_mode == "$mode" && $got_network == $network && $got_password == $password && $got_shown == "$shown" &&
    $(stat -c %a "$file") == 600 ]]; then
    echo "ok: $name"
  else
    fail "$name: got $got_mode '$got_network' '$got_password' shown=$got_shown mode $(stat -c %a "$file")"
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

made='QUADRIMO-[A-HJKMNP-Z2-9][A-HJKMNP-Z2-9][A-HJKMNP-Z2-9][A-HJKMNP-Z2-9]'
group='[a-hjkmnp-z2-9][a-hjkmnp-z2-9][a-hjkmnp-z2-9][a-hjkmnp-z2-9]'
hotspot_case "the first boot makes the card's own network and password" auto "$made" "$group-$group-$group" no "HOTSPOT="
first_network=$(value_of WIFI_NETWORK "$work/data/hotspot.txt")
first_password=$(value_of WIFI_PASSWORD "$work/data/hotspot.txt")
[[ $(stat -c %a "$work/data/hotspot.txt") == 600 ]] && echo "ok: the card's own password is root's only" ||
  fail "the card's own password is readable by others"
hotspot_case "the next boots keep them" auto "$first_network" "$first_password" no "# nothing set"
hotspot_case "always on: shown at once, the other Wi-Fi network left aside" on "$first_network" "$first_password" yes \
  "HOTSPOT=On" "WIFI_NETWORK=Rede da escola" "WIFI_PASSWORD=12345678"
[[ ! -e $work/out/wpa_supplicant-wlan0.conf ]] && echo "ok: no other Wi-Fi network joined with the hotspot on" ||
  fail "the hotspot on, wpa_supplicant was still given a network"
hotspot_case "the file's own name and password, with blanks and quotes" on 'Quadra "Azul" 2' ' senha da quadra ' yes \
  "HOTSPOT=on" 'HOTSPOT_NETWORK=Quadra "Azul" 2' 'HOTSPOT_PASSWORD=" senha da quadra "'
hotspot_case "a password too short, or a name too long, gives way to the card's own" auto "$first_network" "$first_password" no \
  "HOTSPOT_PASSWORD=curta" "HOTSPOT_NETWORK=$(printf 'x%.0s' {1..33})"
hotspot_case "off: no hotspot" "" "" "" no "HOTSPOT=off"
hotspot_case "an unknown mode is auto" auto "$first_network" "$first_password" no "HOTSPOT=sometimes"
[[ $(value_of WIFI_NETWORK "$work/data/hotspot.txt") == "$first_network" ]] && echo "ok: the card's own network never changes" ||
  fail "the card's own network changed"
exit $((failures > 0))
