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

start_x() {
  exec {fd}<> <(:)
  # -noreset: without it the server resets when its last client leaves, and
  # refuses connections while it does.
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -ac -noreset >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local n=""
  for _ in $(seq 50); do
    read -t 0.2 -u "$fd" n && break
  done
  [ -n "$n" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=:$n
}

# openbox occasionally gives up when started on a busy machine: it is given
# ten seconds, and up to three tries, and its log is shown if all fail.
start_wm() {
  for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    local wm=$!
    pids+=($wm)
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null
    echo "# openbox did not start (try $attempt):"; sed 's/^/#   /' "$work/openbox.log"
  done
  echo "openbox did not start"; exit 1
}

# Prints the id of the first visible window of a process, waiting up to 10 s.
window_of() {
  local pid=$1 w=""
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# Presses Return in the message box of a process until the process ends (a
# key sent while the box is still being mapped can be lost), for up to 15 s.
# Prints the box's id; fails when no box came.
dismiss_box() {
  local pid=$1 box=""
  box=$(window_of "$pid") || return 1
  echo "$box"
  for _ in $(seq 50); do
    xdotool key --window "$box" Return 2>/dev/null
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || return 0
  done
  return 0
}

visible_windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }

check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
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
