#!/usr/bin/env bash
# Sessions that differ from the test machine's: no XDG_RUNTIME_DIR, an
# untrusted fallback directory, two displays, a very long executable name, a
# help opener that fails, a window manager that frames the dialogs, and runs
# that must fail honestly.
source "$(dirname "$0")/lib.sh"
start_x
first_display=$DISPLAY
mkdir -m 700 "$work/tmp" "$work/home"
export TMPDIR=$work/tmp HOME=$work/home  # the lock's two fallbacks: none of the machine's own
monitors() { visible_windows_named '健康測定'; }
# Monitors that the test ends itself run with --quit-after=600, which only
# keeps a lost run from staying; second starts keep a short one, so that a
# start that wrongly stays ends too, and are bounded by timeout.
stop_all() { for p in "$@"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }

# ---- one instance per user and display

env -u XDG_RUNTIME_DIR "$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & a=$!; pids+=($a)
window_of $a >/dev/null
env -u XDG_RUNTIME_DIR timeout 20 "$HEVIK" --simulate --quit-after=10 >/dev/null 2>&1; rc=$?
check "without XDG_RUNTIME_DIR a second start ends (status $rc)" [ "$rc" = 0 ]
check "leaving one window" [ "$(monitors)" = 1 ]
check "the lock lives in a private per-user directory" \
  bash -c "[ \"\$(stat -c '%U %a' '$TMPDIR/hevik-$(id -u)')\" = '$(id -un) 700' ]"
stop_all $a

# A fallback folder that another user made first (or that is open to all) is
# not used; the lock each start also holds in its home keeps one instance,
# and a second start with watching options is refused as ever.
for kind in foreign shared; do
  rm -rf "$TMPDIR/hevik-$(id -u)" "$work/home/.cache"
  mkdir "$TMPDIR/hevik-$(id -u)"
  if [ $kind = foreign ]; then chown 65534 "$TMPDIR/hevik-$(id -u)"; chmod 700 "$TMPDIR/hevik-$(id -u)"; else chmod 1777 "$TMPDIR/hevik-$(id -u)"; fi
  env -u XDG_RUNTIME_DIR "$HEVIK" --simulate --quit-after=600 >/dev/null 2>"$work/$kind.err" & a=$!; pids+=($a)
  w=$(window_of $a)
  check "a $kind fallback directory is not used, and the start goes on as the first instance" [ -n "$w" ]
  check "nothing was put in the $kind directory" [ -z "$(ls -A "$TMPDIR/hevik-$(id -u)")" ]
  check "the lock lives in the home's private folder" \
    bash -c "[ \"\$(stat -c '%U %a' '$work/home/.cache/hevik')\" = '$(id -un) 700' ]"
  env -u XDG_RUNTIME_DIR timeout 20 "$HEVIK" --simulate --quit-after=10 >/dev/null 2>&1; rc=$?
  check "($kind) a second start ends (status $rc), leaving one window" [ "$rc" = 0 -a "$(monitors)" = 1 ]
  env -u XDG_RUNTIME_DIR timeout 20 "$HEVIK" --simulate --quit-after=10 --log="$work/$kind.csv" \
    >/dev/null 2>"$work/$kind.second.err"; rc=$?
  check "($kind) and one with --log is refused with status 6 (was $rc)" [ "$rc" = 6 ]
  check "($kind) the first start never said it does not check for a running instance" \
    bash -c "! grep -q 'does not check' '$work/$kind.err'" || cat "$work/$kind.err"
  stop_all $a
done
rm -rf "$TMPDIR/hevik-$(id -u)"

# A runtime directory others can write to is not trusted either.
mkdir -m 1777 "$work/shared-runtime"
XDG_RUNTIME_DIR=$work/shared-runtime "$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & a=$!; pids+=($a)
window_of $a >/dev/null
check "a world-writable XDG_RUNTIME_DIR holds no lock" [ -z "$(ls -A "$work/shared-runtime")" ]
XDG_RUNTIME_DIR=$work/shared-runtime timeout 20 "$HEVIK" --simulate --quit-after=10 >/dev/null 2>&1
check "and single instance still holds, through the fallback" [ "$(monitors)" = 1 ]
stop_all $a

"$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & a=$!; pids+=($a)
window_of $a >/dev/null
start_x
"$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & b=$!; pids+=($b)
w=$(window_of $b)
check "a start on a second display opens its own window there" [ -n "$w" ]
DISPLAY=$first_display
check "the first display keeps its one window" [ "$(monitors)" = 1 ]
stop_all $a $b

long=$work/$(printf 'H%.0s' $(seq 255))
cp "$HEVIK" "$long"
"$long" --simulate --quit-after=600 >/dev/null 2>&1 & a=$!; pids+=($a)
window_of $a >/dev/null
timeout 20 "$long" --simulate --quit-after=10 >/dev/null 2>&1; rc=$?
check "a 255-character name keeps single instance (second start: $rc)" [ "$rc" = 0 -a "$(monitors)" = 1 ]
stop_all $a
rm -f "$long"

# ---- the help opener

mkdir -m 755 "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/xdg-open"; chmod +x "$work/bin/xdg-open"
# The log counts the samples: they go on while the box is open.
PATH=$work/bin:$PATH "$HEVIK" --simulate --quit-after=600 --log="$work/failing.csv" >/dev/null 2>&1 & a=$!; pids+=($a)
w=$(window_of $a)
check "an opener that fails brings the help-failure box (windows: $(windows_of $a) before F1)" \
  press_until "$w" F1 more_windows_than "$a" 1
rows() { echo $(($(wc -l <"$1") - 1)); }
has_rows() { [ "$(rows "$1")" -ge "$2" ]; }
at_box=$(rows "$work/failing.csv")
check "and sampling goes on behind it (5 more samples within 60 s; $at_box when the box came)" \
  wait_until 60 has_rows "$work/failing.csv" $((at_box + 5))
check "with the box still open" [ "$(windows_of $a)" = 2 ]
stop_all $a

# An opener that keeps running says its pid, so that it is ended by it.
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 60\n' "$work/opener.pid" >"$work/bin/xdg-open"
PATH=$work/bin:$PATH "$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & a=$!; pids+=($a)
w=$(window_of $a)
check "F1 starts an opener that keeps running" press_until "$w" F1 test -s "$work/opener.pid"
sleep 6   # the time a box would have to come in
check "an opener that keeps running brings no box ($(windows_of $a) windows)" [ "$(windows_of $a)" = 1 ]
stop_all $a
[ -s "$work/opener.pid" ] && kill "$(cat "$work/opener.pid")" 2>/dev/null

# ---- failing runs

DISPLAY=:97 "$HEVIK" --simulate >/dev/null 2>"$work/dead.err"; rc=$?
check "a display that cannot be opened exits with 1 (was $rc)" [ "$rc" = 1 ]
check "and says so" grep -q 'cannot open the X display ":97"' "$work/dead.err"

# An 8-bit PseudoColor screen, where Qt would fail inside itself: refused
# like a display that cannot be opened.
exec {fd8}<> <(:)
Xvfb -displayfd "$fd8" -screen 0 640x480x8 -nolisten tcp -ac -noreset >"$work/xvfb8.log" 2>&1 & pids+=($!)
read -t 30 -u "$fd8" n8
DISPLAY=:$n8 "$HEVIK" --simulate --quit-after=2 >/dev/null 2>"$work/depth.err"; rc=$?
check "an 8-bit PseudoColor display is refused with 1 (was $rc)" [ "$rc" = 1 ]
check "and the message says what it needs" grep -q '8-bit PseudoColor colour, and Hevik needs true colour of at least 16 bits' "$work/depth.err"

shot() {  # shot NAME TARGET STATUS
  "$HEVIK" --simulate --quit-after=2 --screenshot="$2" >/dev/null 2>"$work/shot.err"; local rc=$?
  check "a screenshot to $1 exits with $3 (was $rc)" [ "$rc" = "$3" ]
  check "and says why" grep -q "screenshot" "$work/shot.err"
}
mkdir "$work/dir.png"
shot "a directory" "$work/dir.png" 5
shot "a missing folder" "$work/no/such/shot.png" 5
ln -s /dev/full "$work/full.png"
shot "a full disk" "$work/full.png" 5
odd=$(printf '%s/caf\xe9.png' "$work")
"$HEVIK" --simulate --quit-after=2 --screenshot="$odd" >/dev/null 2>&1; rc=$?
check "a file name that is not UTF-8 is written under that very name (status $rc)" [ -s "$odd" ]
"$HEVIK" --simulate --screenshot="$work/a.png" >/dev/null 2>"$work/usage.err"; rc=$?
check "--screenshot without --quit-after is a usage error ($rc)" [ "$rc" = 2 ]
"$HEVIK" --simulate --quit-after=2 --screenshot="$work/a.jpg" >/dev/null 2>"$work/usage.err"; rc=$?
check "--screenshot to a name without .png is a usage error ($rc)" [ "$rc" = 2 ]

# A message box open when the run ends: the run still ends on time. The
# box is opened well before the end (an empty interval brings it), and the
# end is awaited from the box on.
"$HEVIK" --simulate --quit-after=15 >/dev/null 2>&1 & a=$!; pids+=($a)
w=$(window_of $a)
check "an empty interval brings a box before the run's time is up" press_until "$w" "ctrl+a BackSpace" more_windows_than "$a" 1
t0=$SECONDS
check "a run whose time is up with a message box open ends (within 60 s of the box)" wait_until 60 ended $a
echo "# it ended $((SECONDS - t0)) s after the box came"
stop_all $a

# ---- dialogs centred with their frame, with and without a window manager

frame_centre() {  # frame_centre WINDOW: the centre of the window with its frame, "x y"
  local info x y wd ht l=0 r=0 t=0 b=0
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  wd=$(sed -n 's/.*Width: *//p' <<<"$info"); ht=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r l r t b <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')"
  l=${l:-0}; r=${r:-0}; t=${t:-0}; b=${b:-0}
  echo "$(( 2 * (x - l) + wd + l + r )) $(( 2 * (y - t) + ht + t + b ))"  # doubled: no rounding
}
near() {  # near "X1 Y1" "X2 Y2": within 1 px (the figures are doubled)
  local a b; read -r -a a <<<"$1"; read -r -a b <<<"$2"
  [ $(( (a[0] - b[0]) ** 2 <= 4 && (a[1] - b[1]) ** 2 <= 4 )) = 1 ]
}
# The chart's area as the screen shows it, saved to a file whose name is printed.
chart_on_screen() {  # chart_on_screen WINDOW
  local info x y f
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info"); y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  f=$(mktemp "$work/chart-XXXXXX.png")
  import -window root -crop "320x190+$((x + 150))+$((y + 40))" +repage "$f"
  echo "$f"
}
# The number of magenta pixels (the 12 V trace's dots) in a picture.
magenta_in() {
  convert "$1" -fill black +opaque "#FF00FF" -fill white -opaque "#FF00FF" -format "%[fx:int(mean*w*h)]" info: 2>/dev/null || echo 0
}
traces_on_screen() { [ "$(magenta_in "$(chart_on_screen "$1")")" -gt 10 ]; }  # traces_on_screen WINDOW
chart_changed() {  # chart_changed WINDOW PICTURE: the screen's chart differs from PICTURE
  local now; now=$(chart_on_screen "$1")
  ! cmp -s <(convert "$2" rgb:-) <(convert "$now" rgb:-)
}
for wm in none openbox; do
  [ $wm = openbox ] && start_wm
  "$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 & a=$!; pids+=($a)
  w=$(window_of $a)
  [ $wm = openbox ] && wait_until 20 bash -c "xprop -id $w _NET_FRAME_EXTENTS | grep -q ="
  main=$(frame_centre "$w")
  check "with $wm, the monitor is centred on the screen with its frame ($main, doubled)" near "$main" "1024 768"
  about=$(open_about "$a" "$w")
  check "with $wm, the About box opens" [ -n "$about" ]
  [ -n "$about" ] && check "with $wm, the About box is centred on the monitor with its frame" \
    near "$(frame_centre "$about")" "$(frame_centre "$w")"
  # Behind the open box, and after it has closed, the chart goes on growing
  # on the screen: its traces are there, and its pixels change.
  xdotool windowmove "$about" 0 0
  check "with $wm, the chart shows traces behind the About box" wait_until 30 traces_on_screen "$w"
  first=$(chart_on_screen "$w")
  check "with $wm, and they grow behind it" wait_until 20 chart_changed "$w" "$first"
  xdotool windowfocus --sync "$about" 2>/dev/null; xdotool key Escape
  wait_until 20 bash -c "! xdotool search --onlyvisible --name 'ﾊﾞｰｼﾞｮﾝ情報 Hevik' >/dev/null"
  check "with $wm, after the About box closed the chart shows traces" traces_on_screen "$w"
  first=$(chart_on_screen "$w")
  check "with $wm, and they go on growing" wait_until 20 chart_changed "$w" "$first"
  rm -f "$work"/chart-*.png
  stop_all $a
done

finish
