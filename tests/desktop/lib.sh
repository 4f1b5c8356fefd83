# Helpers of the desktop tests: a private Xvfb (and openbox), a runtime
# directory, waiting for windows, and checks that report and count failures.
set -u
# Window names are Japanese: searches need a UTF-8 locale, whatever the caller has.
export LC_ALL=C.UTF-8
HEVIK=${1:?usage: $0 path/to/Hevik}
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
pids=()
# write_chip: the sis5595 driver's attribute files.
source "$(dirname "${BASH_SOURCE[0]}")/chip_files.sh"

# Waits on events with bounds fitted to a loaded two-core machine: each
# wait polls and ends as soon as its condition holds.
# wait_until SECONDS command...: succeeds once the command does, fails after SECONDS.
wait_until() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

# A private Xvfb, on the first free display it finds, 24 bits deep or as
# deep as asked (start_x [DEPTH]). A server that dies while starting (two
# servers racing for one display number) is noticed at once and started
# again, up to three times; each try has 30 s.
start_x() {
  for attempt in 1 2 3; do
    exec {fd}<> <(:)
    # -noreset: without it the server resets when its last client leaves, and
    # refuses connections while it does.
    Xvfb -displayfd "$fd" -screen 0 "1024x768x${1:-24}" -nolisten tcp -ac -noreset >"$work/xvfb.log" 2>&1 &
    local x=$! n=""
    pids+=($x)
    for _ in $(seq 150); do
      read -t 0.2 -u "$fd" n && break
      kill -0 "$x" 2>/dev/null || break
    done
    exec {fd}>&-
    if [ -n "$n" ] && kill -0 "$x" 2>/dev/null; then
      export DISPLAY=:$n
      return
    fi
    kill "$x" 2>/dev/null; wait "$x" 2>/dev/null
    echo "# Xvfb did not start (try $attempt):"; grep -v "server already running" "$work/xvfb.log" | sed 's/^/#   /'
  done
  echo "Xvfb did not start"; exit 1
}

# openbox occasionally gives up when started on a busy machine: it is given
# twenty seconds, and up to three tries, and its log is shown if all fail.
start_wm() {
  for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    local wm=$!
    pids+=($wm)
    for _ in $(seq 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null
    echo "# openbox did not start (try $attempt):"; sed 's/^/#   /' "$work/openbox.log"
  done
  echo "openbox did not start"; exit 1
}

# Prints the id of the first visible window of a process, waiting up to 60 s
# (a sanitizer build starting on a busy machine can take tens of seconds);
# fails at once when the process has ended.
window_of() {
  local pid=$1 w="" end=$((SECONDS + 60))
  while ((SECONDS < end)); do
    w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    running "$pid" || return 1
    sleep 0.1
  done
  return 1
}
# Whether a process runs (an ended child that is not yet waited for is a zombie).
running() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ] && [ -e "/proc/$1" ]; }
ended() { ! running "$1"; }

# Presses Return in the message box of a process until the process ends (a
# key sent while the box is still being mapped can be lost), for up to 60 s.
# Prints the box's id; fails when no box came. Return is released for sure
# after each press: the box may go between press and release, and a Return
# left held down autorepeats into the next program's window on this server
# (a monitor there saw a Return every few milliseconds and sampled nothing).
dismiss_box() {
  local pid=$1 box=""
  box=$(window_of "$pid") || return 1
  echo "$box"
  for _ in $(seq 120); do
    xdotool key --window "$box" Return 2>/dev/null
    xdotool keyup Return 2>/dev/null
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || return 0
  done
  return 0
}

# Presses KEYS (one or more, as xdotool names them, apart by spaces) in
# WINDOW until the command succeeds: a key sent while the window is still
# being mapped or activated, or to a busy server, can be lost. Each press has
# 20 s to show its effect; fails after three presses.
press_until() {  # press_until WINDOW KEYS command...
  local w=$1 keys=$2; shift 2
  for _ in 1 2 3; do
    # shellcheck disable=SC2086  # the keys are words of their own
    xdotool windowactivate --sync "$w" 2>/dev/null; xdotool key --window "$w" $keys 2>/dev/null
    wait_until 20 "$@" && return 0
  done
  return 1
}

# Presses Escape in a process's window until the process ends (a key sent
# while the window is being activated can be lost): three presses, each given
# 20 s. The key is released for sure afterwards, since the window may go
# before the release and a held Escape would end the next window.
close_with_escape() {  # close_with_escape PID WINDOW
  local pid=$1 w=$2
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool key --window "$w" Escape 2>/dev/null
    xdotool keyup Escape 2>/dev/null
    wait_until 20 ended "$pid" && return 0
  done
  return 1
}

# Sets a running monitor's interval to 1 ms through its window, typing again
# until the command succeeds (typed keys can be lost): three tries, each
# given 10 s.
fast_interval() {  # fast_interval WINDOW command...
  local w=$1; shift
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$w" 2>/dev/null; xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool type --delay 50 1; xdotool key ctrl+a; xdotool type --delay 50 1   # the second equal-length edit re-arms
    wait_until 10 "$@" && return 0
  done
  return 1
}

# The number of visible windows of a process, and whether it has more than COUNT.
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(windows_of "$1")" -gt "$2" ]; }  # more_windows_than PID COUNT

# Opens the About box through the system menu (a right click on the dialog's
# background, then its item "a") and prints the box's id. The click is made
# again when no menu came within 10 s (a click on a window that is still
# being mapped can be lost); fails when no box came after three clicks.
# open_about PID WINDOW
open_about() {
  local pid=$1 w=$2 about="" before
  before=$(windows_of "$pid")
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$w" 2>/dev/null
    xdotool mousemove --window "$w" 20 240 click 3
    wait_until 10 more_windows_than "$pid" "$before" || continue
    xdotool key a
    wait_until 20 xdotool search --onlyvisible --name 'ﾊﾞｰｼﾞｮﾝ情報 Hevik' >/dev/null || continue
    xdotool search --onlyvisible --name 'ﾊﾞｰｼﾞｮﾝ情報 Hevik' | head -n1
    return 0
  done
  return 1
}

# A window's caption (its name), empty when it has none.
caption() { xdotool getwindowname "$1" 2>/dev/null; }

visible_windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }

# Fails as the check does, so that `check ... || show-what-was-seen` works.
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); return 1; fi
}

# Whatever way a test ends, its X server, window manager and programs go with it.
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

finish() {
  [ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
  echo "all checks passed"
}
