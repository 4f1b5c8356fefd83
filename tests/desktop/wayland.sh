#!/usr/bin/env bash
# Wayland sessions, on Debian's weston (headless, drawing with pixman): with
# XWayland the window opens on X, a second start raises it whichever
# platform it is on or says it cannot, and one instance runs per session;
# without XWayland it opens on Wayland; a Qt platform that cannot start is
# refused with one line and the program's own status.
source "$(dirname "$0")/lib.sh"

plugins=$(ldd "$HEVIK" | grep -q libQt6 && echo qt6 || echo qt5)
wayland_plugin=/usr/lib/$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)/$plugins/plugins/platforms/libqwayland-generic.so
missing=""
command -v weston >/dev/null || missing+=" weston"
command -v Xwayland >/dev/null || missing+=" xwayland"
[ -e "$wayland_plugin" ] || missing+=" $([ $plugins = qt6 ] && echo qt6-wayland || echo qtwayland5)"
if [ -n "$missing" ]; then echo "FAIL - this test needs:$missing (scripts/setup.sh --tests)"; exit 1; fi

# A headless weston on its own socket, with XWayland when asked: sets
# xdisplay to the X display XWayland listens on (run it in this shell, not
# in a subshell, so that the end of the test stops it). --debug lets
# weston-screenshooter take a picture of what the compositor shows.
start_weston() {  # start_weston SOCKET [--xwayland]
  local log=$work/$1.log
  weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 --debug \
    --socket="$1" ${2:-} >"$log" 2>&1 &
  pids+=($!)
  wait_until 30 test -S "$XDG_RUNTIME_DIR/$1" || { echo "# weston did not start:"; sed 's/^/#   /' "$log"; return 1; }
  if [ -n "${2:-}" ]; then
    wait_until 30 grep -q "listening on display" "$log" || { echo "# no XWayland:"; sed 's/^/#   /' "$log"; return 1; }
    xdisplay=$(grep -o "listening on display :[0-9]*" "$log" | grep -o ":[0-9]*")
  fi
}
# The pixels of a colour in a picture of what weston shows.
weston_pixels() {  # weston_pixels SOCKET COLOUR
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && WAYLAND_DISPLAY=$1 timeout 20 weston-screenshooter >/dev/null 2>&1)
  local shot; shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] || { echo 0; return; }
  convert "$shot" -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:int(mean*w*h)]" info: 2>/dev/null
}
shown_in() { [ "$(weston_pixels "$1" "#FFFF00")" -gt 50 ]; }  # shown_in SOCKET: the Vcore panel's frame
hevik_processes() { pgrep -c -f "^$HEVIK --simulate" || true; }

# ---- a Wayland session with XWayland: both DISPLAY and WAYLAND_DISPLAY set.
sock=hevik-wl-$$
start_weston "$sock" --xwayland || { echo "FAIL - weston with XWayland did not start"; exit 1; }
export DISPLAY=$xdisplay WAYLAND_DISPLAY=$sock
unset QT_QPA_PLATFORM
"$HEVIK" --simulate --quit-after=120 >"$work/first.out" 2>"$work/first.err" &
first=$!; pids+=($first)
w=$(window_of "$first")
check "with DISPLAY and WAYLAND_DISPLAY set the window opens on X ($DISPLAY, window ${w:-none})" [ -n "$w" ]
# What the X server shows of it: the yellow frame of the Vcore panel.
x_yellow() { xwd -silent -id "$w" 2>/dev/null | convert xwd:- -fill black +opaque "#FFFF00" -fill white -opaque "#FFFF00" \
  -format "%[fx:int(mean*w*h)]" info: 2>/dev/null; }
x_shown() { [ -n "$w" ] && [ "$(x_yellow)" -gt 50 ]; }
check "and XWayland shows its panels" wait_until 30 x_shown
check "and weston shows them too" wait_until 30 shown_in "$sock"

timeout 20 "$HEVIK" --simulate --quit-after=10 >"$work/second.out" 2>"$work/second.err"; rc=$?
check "a second start raises it and ends with 0 (was $rc; said: $(head -c 300 "$work/second.err"))" [ "$rc" = 0 ]
check "still one instance ($(hevik_processes) running)" [ "$(hevik_processes)" = 1 ]

QT_QPA_PLATFORM=wayland timeout 20 "$HEVIK" --simulate --quit-after=10 >"$work/third.out" 2>"$work/third.err"; rc=$?
check "a start on Wayland in that session finds the instance, cannot raise it, ends with 6 (was $rc)" [ "$rc" = 6 ]
check "and says so: $(head -c 200 "$work/third.err")" grep -q "cannot be raised" "$work/third.err"
check "still one instance ($(hevik_processes) running)" [ "$(hevik_processes)" = 1 ]
kill "$first"; wait "$first" 2>/dev/null

# The other way round: an instance on Wayland, and a start on X beside it.
QT_QPA_PLATFORM=wayland "$HEVIK" --simulate --quit-after=120 >/dev/null 2>"$work/wl.err" &
first=$!; pids+=($first)
check "an instance started on Wayland shows its window in weston" wait_until 40 shown_in "$sock"
# It has taken the session's lock once the lock names its platform.
lock_on_wayland() { grep -qx wayland "$XDG_RUNTIME_DIR/Hevik@$DISPLAY.lock" 2>/dev/null; }
check "and holds the session's lock (Hevik@$DISPLAY.lock)" wait_until 30 lock_on_wayland
timeout 20 "$HEVIK" --simulate --quit-after=10 >/dev/null 2>"$work/fourth.err"; rc=$?
check "a start on X beside it ends with 6 (was $rc)" [ "$rc" = 6 ]
check "and says it cannot raise it: $(head -c 200 "$work/fourth.err")" grep -q "cannot be raised" "$work/fourth.err"
check "still one instance ($(hevik_processes) running)" [ "$(hevik_processes)" = 1 ]
kill "$first"; wait "$first" 2>/dev/null

# ---- a Wayland session without XWayland: the window opens on Wayland.
sock2=hevik-wl2-$$
start_weston "$sock2" || { echo "FAIL - weston did not start"; exit 1; }
env -u DISPLAY WAYLAND_DISPLAY=$sock2 "$HEVIK" --simulate --quit-after=120 >/dev/null 2>"$work/only.err" &
first=$!; pids+=($first)
check "without XWayland it opens on Wayland, and weston shows its panels" wait_until 40 shown_in "$sock2"
check "it is running (said: $(head -c 200 "$work/only.err"))" kill -0 "$first"
kill "$first"; wait "$first" 2>/dev/null

# ---- platforms Qt cannot start: one line and status 1, not Qt's abort.
for case in "bogus:$DISPLAY:$sock" "wayland::hevik-nobody-$$"; do
  IFS=: read -r platform display wl <<<"$case"
  env DISPLAY="$display" WAYLAND_DISPLAY="$wl" QT_QPA_PLATFORM="$platform" timeout 30 "$HEVIK" --simulate --quit-after=5 \
    >/dev/null 2>"$work/refused.err"; rc=$?
  check "QT_QPA_PLATFORM=$platform is refused with status 1 (was $rc)" [ "$rc" = 1 ]
  check "in one line naming it: $(head -c 300 "$work/refused.err")" \
    bash -c "[ \$(wc -l <'$work/refused.err') = 1 ] && grep -q '\"$platform\"' '$work/refused.err'"
done
finish
