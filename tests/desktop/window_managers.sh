#!/usr/bin/env bash
# Under openbox, fluxbox and icewm: the dialog and the About box tell the
# window manager their frame buttons (the dialog: minimise and close; the
# About box: close), neither can be resized or maximised, and a request to
# resize either past its fixed size (fluxbox and icewm grant one) leaves the
# window at its own size.
source "$(dirname "$0")/lib.sh"
missing=""
for wm in openbox fluxbox icewm; do command -v $wm >/dev/null || missing+=" $wm"; done
if [ -n "$missing" ]; then echo "FAIL - this test needs:$missing (scripts/setup.sh --tests)"; exit 1; fi
start_x

start_other_wm() {  # start_other_wm NAME: fluxbox or icewm, until it says it runs; sets wm_pid
  case $1 in
    fluxbox) fluxbox -rc /dev/null >"$work/wm.log" 2>&1 & ;;
    icewm) icewm >"$work/wm.log" 2>&1 & ;;
  esac
  wm_pid=$!; pids+=($wm_pid)
  wait_until 30 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
    { echo "# $1 did not start:"; sed 's/^/#   /' "$work/wm.log"; return 1; }
}

# Motif function and decoration bits.
readonly F_RESIZE=2 F_MINIMISE=8 F_MAXIMISE=16 F_CLOSE=32 D_RESIZEH=4 D_MINIMISE=32 D_MAXIMISE=64
motif() {  # motif WINDOW INDEX: one field of _MOTIF_WM_HINTS (1 functions, 2 decorations)
  xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ' | cut -d, -f$(($2 + 1))
}
has_bit() { (( ($1 & $2) != 0 )); }
actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed 's/_NET_WM_ACTION_//g'; }
fixed_size() { xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\)/\1x\2/p'; }
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
xwd_size() { xwd -silent -id "$1" | convert xwd:- -format %wx%h info: 2>/dev/null; }

# judge WM KIND WINDOW: KIND is dialog (minimise and close) or about (close).
judge() {
  local wm=$1 kind=$2 w=$3 fn dec fixed
  fn=$(motif "$w" 1); dec=$(motif "$w" 2); fixed=$(fixed_size "$w")
  check "$wm, $kind: the Motif hints say neither resize nor maximise (functions $fn, decorations $dec)" \
    bash -c "! (( (${fn:-0} & ($F_RESIZE | $F_MAXIMISE)) || (${dec:-0} & ($D_RESIZEH | $D_MAXIMISE)) ))"
  check "$wm, $kind: close is offered" has_bit "${fn:-0}" $F_CLOSE
  if [ "$kind" = dialog ]; then
    check "$wm, $kind: minimise is offered" bash -c "(( (${fn:-0} & $F_MINIMISE) && (${dec:-0} & $D_MINIMISE) ))"
  else
    check "$wm, $kind: minimise is not asked for" bash -c "! (( (${fn:-0} & $F_MINIMISE) || (${dec:-0} & $D_MINIMISE) ))"
  fi
  local granted; granted=$(actions "$w")
  check "$wm, $kind: the window manager allows no resize or maximise ($granted)" \
    bash -c "! grep -qE 'RESIZE|MAXIMIZE' <<<'$granted'"
  # openbox keeps minimise on every window whatever the hints say; the others follow them.
  if [ "$kind" = about ] && [ "$wm" != openbox ]; then
    check "$wm, $kind: nor minimise" bash -c "! grep -q 'MINIMIZE' <<<'$granted'"
  fi
  xdotool windowsize "$w" 800 600 2>/dev/null
  sleep 0.5
  at_fixed_size() { [ "$(size_of "$w")" = "$fixed" ]; }
  check "$wm, $kind: asked to grow to 800x600, it keeps its $fixed (is $(size_of "$w"))" wait_until 10 at_fixed_size
  check "$wm, $kind: and the X server shows a window of $fixed ($(xwd_size "$w"))" [ "$(xwd_size "$w")" = "$fixed" ]
}

for wm in openbox fluxbox icewm; do
  if [ $wm = openbox ]; then
    start_wm; wm_pid=${pids[-1]}
  else
    start_other_wm $wm || { check "$wm starts" false; continue; }
  fi
  "$HEVIK" --simulate --quit-after=120 >/dev/null 2>&1 &
  a=$!; pids+=($a)
  w=$(window_of "$a") || { check "$wm: the dialog shows" false; kill "$a" "$wm_pid"; continue; }
  judge $wm dialog "$w"
  about=$(open_about "$a" "$w") || { check "$wm: the About box opens" false; kill "$a" "$wm_pid"; continue; }
  judge $wm about "$about"
  kill "$a" "$wm_pid"; wait "$a" "$wm_pid" 2>/dev/null
  sleep 0.5
done
finish
