# Sourced by the scripts that run the real program by themselves (tools/screenshots.sh, the
# benchmarks through bench/common.sh, the browser and Wine tests) or a private screen
# (tools/windows-smoke.sh), and by those that build or boot a whole system as root
# (tools/fresh-root-test.sh, tools/pi-image.sh, tools/pi-boot-test.sh): a network namespace of
# their own, so that port 1022 and the loopback addresses stay private; a temporary folder and the
# processes they start, removed and ended with the script; a private Xvfb; a copy of the program,
# started, awaited and claimed; the refusal to run without root; the Debian mirrors this machine's
# apt uses.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Ends the script with status 2 unless it runs as root; $1 says what needs root.
require_root() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "$0: must run as root ($1)" >&2
    exit 2
  fi
}

# The mirror that this machine's apt uses for the suite and component $1 (bookworm/main,
# bookworm-security/main), read from its configuration at run time; empty when it has none.
archive_of() { apt-cache policy | awk -v suite="$1" '$3 == suite && $2 ~ /^[a-z]+:\/\// {print $2; exit}'; }

# The program's absolute path, the build's by default; ends the script when nothing runs there.
program_path() {
  local p
  p=$(realpath "${1:-$repo/build/quadrimo}")
  [[ -x "$p" ]] || { echo "no program at $p (build it, or pass its path)" >&2; exit 1; }
  echo "$p"
}

# Whether the calling script already runs in the network namespace that rerun_in_netns made.
in_netns() { [[ "${QUADRIMO_IN_NETNS:-}" == 1 ]]; }

# Runs the calling script again inside a network namespace of its own, once (the arguments are
# what it gets there, and the exported variables go with it), and brings loopback up there. What
# needs the network (packages, downloads) comes before it: the namespace has none.
rerun_in_netns() {
  in_netns || exec unshare -n env QUADRIMO_IN_NETNS=1 bash "$0" "$@"
  ip link set lo up
}

# The same, and the temporary folder made there.
enter_netns() {
  rerun_in_netns "$@"
  begin_work
}

# The processes the script started, ended last first (the program before its X server).
started_pids=()
stop_started() {
  local i
  for (( i = ${#started_pids[@]} - 1; i >= 0; i-- )); do
    kill "${started_pids[i]}" 2>/dev/null || true
    wait "${started_pids[i]}" 2>/dev/null || true
  done
  started_pids=()
}

# A temporary folder, $work, removed with every started process when the script ends.
begin_work() {
  work=$(mktemp -d)
  trap end_work EXIT
}
end_work() {
  stop_started
  rm -rf "$work"
}

# Starts Xvfb at the size given (default 1920x1080) and exports DISPLAY. Xvfb picks a free display
# number itself and reports it, so parallel runs never collide. -noreset: without it the server
# starts itself anew whenever its last client leaves, and SDL's first look at the display (a
# connection it opens and closes) leaves it just before the program connects for good, which then
# now and then finds no display and falls back on no screen.
start_xvfb() {
  local fifo="$work/displayfd" display=""
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-1920x1080}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  started_pids+=($!)
  read -r -t 20 display <"$fifo" || true
  [[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
}

# Copies the program $1 into the folder $2 as quadrimo; CONFIG.ini holds $3 (printf's %b) when given.
install_copy() {
  mkdir -p "$2"
  cp "$1" "$2/quadrimo"
  [[ -z "${3:-}" ]] || printf '%b' "$3" >"$2/CONFIG.ini"
}

# Starts the copy in the folder $1 in the background, its output in $1/stderr.txt, and waits until
# its port answers; app_pid holds its id. A program built for another architecture runs through
# the emulator named in QUADRIMO_EMULATOR (qemu-aarch64-static for the arm64 build).
start_copy() {
  ${QUADRIMO_EMULATOR:-} "$1/quadrimo" >"$1/stderr.txt" 2>&1 &
  app_pid=$!
  started_pids+=("$app_pid")
  local i
  for i in $(seq 1 200); do
    if { exec 9<>/dev/tcp/127.0.0.1/1022; } 2>/dev/null; then exec 9<&-; return 0; fi
    sleep 0.05
  done
  echo "the control server did not answer; the program wrote:" >&2
  cat "$1/stderr.txt" >&2
  exit 1
}

# One GET of "/?$1" from 127.0.0.1, by bash's own TCP client; prints the reply's status code.
http_get() {
  exec 9<>/dev/tcp/127.0.0.1/1022
  printf 'GET /?%s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&9
  local line
  IFS= read -r -t 10 line <&9 || true
  timeout 5 cat <&9 >/dev/null || true
  exec 9<&-
  echo "${line:9:3}"
}

# Presses "INICIAR", as the phone that takes control does.
claim_control() {
  [[ $(http_get iniciar=1) == 302 ]] || { echo "claim refused" >&2; exit 1; }
}
