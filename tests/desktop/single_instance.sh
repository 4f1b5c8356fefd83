#!/usr/bin/env bash
# One instance per executable name, across real processes on an X server.
source "$(dirname "$0")/lib.sh"
start_x

# The monitors that the test ends itself run with a long --quit-after, which
# only keeps a lost run from staying; the second starts have one so that a
# start that wrongly stays ends too, and are bounded by timeout.
# Without a window manager: a second start finds and raises the first.
"$HEVIK" --simulate --quit-after=600 >"$work/a.log" 2>&1 &
a=$!; pids+=($a)
wa=$(window_of $a) || { echo "the first instance showed no window"; exit 1; }
sockets() { ls -l /proc/$a/fd 2>/dev/null | grep -c socket; }
started_with=$(sockets)
fewer_sockets() { [ "$(sockets)" -lt "$started_with" ]; }
t0=$(date +%s%N)
timeout 20 "$HEVIK" --simulate --quit-after=10; rc=$?
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
check "a second start ends with status 0 (was $rc)" [ "$rc" = 0 ]
check "a second start ends within a second (took $ms ms)" [ "$ms" -lt 1000 ]
check "still exactly one monitor window" [ "$(visible_windows_named '健康測定')" = 1 ]
check "the window carries the instance property" bash -c "xprop -id $wa Hevik | grep -q '= 1'"
# Settled, the first closes its desktop connection; a later start still
# finds its window by the property it left.
check "once settled, the first instance holds one connection fewer (had $started_with)" \
  wait_until 20 fewer_sockets
timeout 20 "$HEVIK" --simulate --quit-after=10; rc=$?
check "a start after the first settled ends with status 0 (was $rc)" [ "$rc" = 0 ]
check "and still exactly one monitor window" [ "$(visible_windows_named '健康測定')" = 1 ]

# A copy under another name is another program: both run side by side.
cp "$HEVIK" "$work/HevikCopy"
"$work/HevikCopy" --simulate --quit-after=600 >/dev/null 2>&1 &
b=$!; pids+=($b)
wb=$(window_of $b)
check "a copy under another name opens its own window" [ -n "$wb" ]
check "its window carries its own property" bash -c "xprop -id $wb HevikCopy | grep -q '= 1'"
# Escape ends the dialog, and with it the process.
check "Escape ends the dialog and the process" close_with_escape "$b" "$wb"
wait $b; rc=$?
check "which exits with status 0 (was $rc)" [ "$rc" = 0 ]

# The marker held with no window (the first instance starting or ending):
# a start ends silently.
kill $a; wait $a 2>/dev/null
exec {lock}>"$XDG_RUNTIME_DIR/Hevik@$DISPLAY.lock"
flock -n "$lock"
t0=$(date +%s%N)
timeout 20 "$HEVIK" --simulate --quit-after=10 >"$work/c.log" 2>&1; rc=$?
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
check "a start that finds the marker but no window ends with 0 (was $rc)" [ "$rc" = 0 ]
check "and ends within a second (took $ms ms), showing nothing" [ "$ms" -lt 1000 ]
check "and prints nothing" [ ! -s "$work/c.log" ]
exec {lock}>&-

# With a window manager: a minimised first instance is restored and raised.
start_wm
"$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 &
a=$!; pids+=($a)
wa=$(window_of $a)
xmessage -name other "another window" &
pids+=($!)
wait_until 30 xdotool search --onlyvisible --name '^other$|another window' >/dev/null
state_is() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "$2"; }
active_is() { [ "$(($(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')))" = "$(($1))" ]; }
xdotool windowminimize "$wa"
check "the first window is minimised" wait_until 20 state_is "$wa" Iconic
timeout 20 "$HEVIK" --simulate --quit-after=10; rc=$?
check "the second start ends with 0" [ "$rc" = 0 ]
check "the minimised window is restored" wait_until 20 state_is "$wa" Normal
check "the restored window is the active one" wait_until 20 active_is "$wa"

# The About box open: a second start brings it to the front.
# (The window manager keeps Alt+Space for its own menu: a right click on the
# dialog's background opens the program's system menu.)
about=$(open_about "$a" "$wa")
check "the system menu's About item opens the About box" [ -n "$about" ]
other=$(xdotool search --onlyvisible --name '^other$|another window' | head -n1)
[ -n "$other" ] && xdotool windowactivate --sync "$other" 2>/dev/null
timeout 20 "$HEVIK" --simulate --quit-after=10; rc=$?
about_in_front() { [ -n "$about" ] && wait_until 20 active_is "$about"; }
check "a second start brings the open About box to the front" about_in_front
kill $a; wait $a 2>/dev/null

# Many simultaneous starts leave exactly one window: once all but one have
# ended, which they do as soon as they have found the first.
starts=()
for i in $(seq 20); do "$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & starts+=($!); pids+=($!); done
how_many_run() { local n=0; for p in "${starts[@]}"; do running "$p" && n=$((n + 1)); done; echo "$n"; }
still_running() { [ "$(how_many_run)" -le "$1" ]; }
wait_until 120 still_running 1
wait_until 30 bash -c '[ "$(xdotool search --onlyvisible --name 健康測定 2>/dev/null | wc -l)" -ge 1 ]'
check "twenty simultaneous starts leave one window ($(visible_windows_named '健康測定') windows, $(how_many_run) starts running)" \
  [ "$(visible_windows_named '健康測定')" = 1 ]
for p in "${starts[@]}"; do kill "$p" 2>/dev/null; done

# No private folder for the lock (the fallback is a planted symbolic link):
# the start says once that it does not keep to one instance, and runs.
mkdir -m 700 "$work/tmp"; ln -s / "$work/tmp/hevik-$(id -u)"
env -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" "$HEVIK" --simulate --quit-after=2 >/dev/null 2>"$work/nolock.err"; rc=$?
check "without a private folder for the lock the monitor runs (status $rc)" [ "$rc" = 0 ]
check "and says once that it does not check for a running instance" \
  [ "$(grep -c 'does not check for a running instance' "$work/nolock.err")" = 1 ]
finish
