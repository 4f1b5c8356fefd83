#!/usr/bin/env bash
# Alt+Space opens the system menu with the focus in the interval field (where
# it sits at start), and the field takes no blank: no "整数を入力してください。"
# box follows, and the field looks as it did. Without a window manager,
# which could take the key for a menu of its own.
source "$(dirname "$0")/lib.sh"
start_x
"$HEVIK" --simulate --quit-after=120 >/dev/null 2>&1 &
a=$!; pids+=($a)
w=$(window_of "$a") || { echo "FAIL - no window"; exit 1; }
# The interval field, from what the X server shows of the window.
field() { xwd -silent -id "$w" | convert xwd:- -crop 70x20+100+4 +repage "$1"; }
sleep 1
xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
field "$work/before.png"
# Other windows of the process: a menu is override-redirect, a message box is not.
others() {  # others yes|no
  for o in $(xdotool search --onlyvisible --pid "$a" 2>/dev/null); do
    [ "$o" = "$w" ] && continue
    xwininfo -id "$o" 2>/dev/null | grep -q "Override Redirect State: $1" && echo "$o"
  done
}
menu_open() { [ -n "$(others yes)" ]; }
xdotool key --clearmodifiers alt+space
check "Alt+Space opens a menu" wait_until 10 menu_open
check "and no message box" [ -z "$(others no)" ]
xdotool key Escape
menu_gone() { [ -z "$(others yes)" ]; }
check "Escape closes the menu" wait_until 10 menu_gone
sleep 1.5
check "no message box follows" [ -z "$(others no)" ]
field "$work/after.png"
differ=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)
# The caret may blink between the two pictures (one column of up to 16
# pixels); a blank typed over the selected "1000" changes hundreds.
check "the interval field looks as before, but for the caret ($differ pixels differ)" [ "${differ:-999}" -le 16 ]
finish
