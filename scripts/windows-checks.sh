# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # $tmp is made, and $xvfb_pid stopped, by the script that sources this
# What the checks of the Windows build under Wine share, sourced by
# check-windows.sh, check-installer.sh and check-windows-counts.sh: a line a
# check and the count at the end, the packages of the commands they need
# (installed as root), a display of their own and the windows shown on it.
# The script that sources it defines say and die, and makes $tmp before it
# starts the display.

passed=0 failed=0
check() { # check NAME COMMAND...: one line per check
  local name=$1
  shift
  if "$@"; then
    echo "ok    $name"
    passed=$((passed + 1))
  else
    echo "FAIL  $name"
    failed=$((failed + 1))
    return 1
  fi
}
why() { echo "      $*" >&2; }
# The count, and an exit that says whether every check passed.
finish() {
  echo "$passed passed, $failed failed"
  if [ "$failed" -eq 0 ]; then exit 0; else exit 1; fi
}

need_tools() { # need_tools COMMAND=PACKAGE...: the packages of the commands missing, installed
  local pair missing=()
  for pair in "$@"; do
    command -v "${pair%%=*}" >/dev/null || missing+=("${pair#*=}")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || die "missing packages (run as root to install them): ${missing[*]}"
  say "installing: ${missing[*]}"
  apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

xvfb_pid=""
start_display() { # a display of its own, 1024x768, as DISPLAY
  exec 9>"$tmp/display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 9>&-
  local _
  for _ in $(seq 1 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
  done
  [ -s "$tmp/display" ] || { why "Xvfb did not start: $(cat "$tmp/xvfb.log")"; return 1; }
  DISPLAY=:$(cat "$tmp/display")
  export DISPLAY
}

other_windows() { # other_windows [MAIN]: "id name" of each window shown but MAIN and the input method's
  local w name
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$w" = "${1:-}" ] && continue
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    case "$name" in "" | "Default IME") continue ;; esac
    echo "$w $name"
  done
}
