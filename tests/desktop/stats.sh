#!/usr/bin/env bash
# --stats end to end on the driver path: a fixture whose values step, with a
# stale spell (a file gone for a while); the printed figures agree with the
# log's fresh rows to the hundredth, and count them and the stale ones,
# whichever way the run ends (--quit-after, SIGTERM, SIGINT, the window
# closed). The box: opened from the system menu by its key, shown on the X
# server, never taking the focus from the dialog as samples come, minimised
# with the window, and brought forward by a second start. Without --stats no item is added.
source "$(dirname "$0")/lib.sh"
start_x
start_wm

# The driver's files for step K (0..7): every channel but Vio moves with it.
# Values keep their length, so write_chip writes them in place and a read
# never meets a file emptied for rewriting.
write_step() { write_chip "$1" $((120 + $2)) 206 $((180 + $2)) $((185 + $2)) $((90 + $2)); }  # write_step DIR K
board=$work/attrs
write_step "$board" 0

# Steps through 3 0 6 1 7 2 5 4 every 0.7 s; from STALE_FROM to STALE_TO
# seconds in, in1_input is gone.
stepper() {  # stepper STALE_FROM STALE_TO
  local t0=$SECONDS k=0 order=(3 0 6 1 7 2 5 4)
  while :; do
    write_step "$board" "${order[$((k % 8))]}"; k=$((k + 1))
    local t=$((SECONDS - t0))
    if [ "$t" -ge "$1" ] && [ "$t" -lt "$2" ]; then rm -f "$board/in1_input"; fi
    sleep 0.7
  done
}

# Compares the printed lines (FILE.out) with the log's fresh and stale rows
# (FILE.csv); prints what differs, nothing when all agree.
compare() {  # compare BASE
  awk -F, -v out="$1.out" '
    FNR == 1 { next }
    $NF == 1 { stale++; next }
    { n++; for (c = 0; c < 5; c++) { v = $(4 + c); s[c] += v
        if (n == 1 || v < lo[c]) lo[c] = v; if (n == 1 || v > hi[c]) hi[c] = v } }
    function near(printed, value,   f) {  # to the hundredth; a tie takes either side
      f = sprintf("%.2f", value)
      if (printed == f) return 1
      return (value * 100 - int(value * 100) > 0.4999 && value * 100 - int(value * 100) < 0.5001 &&
              (printed == sprintf("%.2f", value - 0.001) || printed == sprintf("%.2f", value + 0.001)))
    }
    END {
      split("Vcore|Vio|5Volt|12Volt|Chip Temp", name, "|"); split("V V V V deg", unit, " ")
      c = 0
      while ((getline line < out) > 0) {
        if (line ~ /^stale  /) { if (line !~ ("\\(" (stale + 0) " samples\\)$")) print "stale line: " line " (log: " stale + 0 " stale rows)"; sawStale = 1; continue }
        if (index(line, name[c + 1] "  min ") != 1) continue
        split(substr(line, length(name[c + 1]) + 3), f, " ")
        # f: min X U max X U mean X U (N samples)
        if (!near(f[2], lo[c]) || !near(f[5], hi[c]) || !near(f[8], s[c] / n) || f[10] != "(" n || f[3] != unit[c + 1])
          printf "%s: printed %s; log: min %.4f max %.4f mean %.4f over %d rows\n", name[c + 1], line, lo[c], hi[c], s[c] / n, n
        c++
      }
      if (c != 5 || !sawStale) print "printed " c " channel lines" (sawStale ? "" : " and no stale line")
    }' "$1.csv"
}

stepper 4 8 & st=$!; pids+=($st)
"$HEVIK" --hwmon="$board" --stats --log="$work/quit.csv" --quit-after=16 >"$work/quit.out" 2>"$work/quit.err"; rc=$?
kill $st; wait $st 2>/dev/null
check "a --stats run ended by --quit-after ends with 0 (was $rc)" [ "$rc" = 0 ]
diff=$(compare "$work/quit")
check "its figures agree with the log's rows${diff:+: $diff}" [ -z "$diff" ]
stale=$(sed -n 's/^stale  \([0-9.]*\) s of .*(\([0-9]*\) samples)$/\1 \2/p' "$work/quit.out")
check "the stale spell is counted: ${stale:-no stale line} (seconds, samples)" \
  awk -v s="${stale:-0 0}" 'BEGIN { split(s, f, " "); exit !(f[2] >= 2 && f[1] >= f[2] - 1.5 && f[1] <= f[2] + 1.5) }'
check "and was one (the driver said so on stderr)" grep -q "in1_input was removed" "$work/quit.err"
fresh=$(awk -F, 'FNR > 1 && $NF == 0' "$work/quit.csv" | wc -l)
check "the fresh rows are most of the run ($fresh)" [ "$fresh" -ge 8 ]
[ -z "$diff" ] || { echo "# printed:"; sed 's/^/#   /' "$work/quit.out"; }

# Ended by a signal or by closing the window: the figures all the same.
for how in TERM INT close; do
  write_step "$board" 2
  "$HEVIK" --hwmon="$board" --stats --log="$work/$how.csv" >"$work/$how.out" 2>"$work/$how.err" & a=$!; pids+=($a)
  w=$(window_of $a)
  rows() { [ "$(($(wc -l <"$work/$how.csv") - 1))" -ge "$1" ]; }
  wait_until 30 rows 3
  if [ $how = close ]; then
    xdotool windowactivate --sync "$w" 2>/dev/null; xdotool key --clearmodifiers alt+F4
  else
    kill -$how $a
  fi
  # A run that does not end is killed after 30 s, and its status says so.
  timeout 30 tail --pid=$a -f /dev/null || kill -KILL $a 2>/dev/null; wait $a; rc=$?
  want=$([ $how = TERM ] && echo 143 || { [ $how = INT ] && echo 130; } || echo 0)
  check "ended by $how, the run ends with status $want (was $rc)" [ "$rc" = "$want" ]
  diff=$(compare "$work/$how")
  check "and prints figures that agree with its log${diff:+: $diff}" [ -z "$diff" ]
done

# The box. Without --stats the system menu has no item for it.
"$HEVIK" --hwmon="$board" >/dev/null 2>&1 & a=$!; pids+=($a)
w=$(window_of $a)
before=$(windows_of $a)
xdotool windowactivate --sync "$w" 2>/dev/null; xdotool mousemove --window "$w" 20 240 click 3
wait_until 10 more_windows_than $a "$before"
xdotool key s; sleep 2
check "without --stats, the menu's key s opens no box" [ -z "$(xdotool search --onlyvisible --name '測定統計 Hevik')" ]
xdotool key Escape
kill $a; wait $a 2>/dev/null

stepper 1000 1000 & st=$!; pids+=($st)
"$HEVIK" --hwmon="$board" --stats >"$work/box.out" 2>/dev/null & a=$!; pids+=($a)
w=$(window_of $a)
box=""
for _ in 1 2 3; do
  before=$(windows_of $a)
  xdotool windowactivate --sync "$w" 2>/dev/null; xdotool mousemove --window "$w" 20 240 click 3
  wait_until 10 more_windows_than $a "$before" || continue
  xdotool key s
  wait_until 20 xdotool search --onlyvisible --name '測定統計 Hevik' >/dev/null || continue
  box=$(xdotool search --onlyvisible --name '測定統計 Hevik' | head -n1); break
done
check "with --stats, the system menu's item (key s) opens the box" [ -n "$box" ]
active_is() { [ "$(($(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')))" = "$(($1))" ]; }
check "the box opens in front" wait_until 20 active_is "${box:-0}"
if [ -n "$box" ]; then
  sleep 3  # samples come, the box shows them
  xwd -silent -id "$box" | convert xwd:- "$work/box.png"
  check "the X server shows the box's table (a picture of it has dark text on most rows)" \
    [ "$(convert "$work/box.png" -threshold 50% -negate -format '%[fx:int(mean*w*h)]' info:)" -gt 400 ]
  [ -n "${HEVIK_STATS_PICTURE:-}" ] && cp "$work/box.png" "$HEVIK_STATS_PICTURE"
  xdotool windowactivate --sync "$w" 2>/dev/null
  sleep 4  # several samples refresh the box
  check "as samples come, the focus stays with the dialog" active_is "$w"
  state_is() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "$2"; }
  xdotool windowminimize "$w"
  check "the box goes with the minimised window" wait_until 20 state_is "$box" Iconic
  timeout 20 "$HEVIK" --simulate --quit-after=10 >/dev/null 2>&1
  check "a second start restores the window and brings the open box to the front" \
    bash -c "$(declare -f wait_until active_is state_is); wait_until 20 active_is $box && state_is $w Normal"
  timeout 20 "$HEVIK" --simulate --stats --quit-after=10 >"$work/second.out" 2>"$work/second.err"; rc=$?
  check "a second start given --stats, which it cannot apply, ends with 6 (was $rc)" [ "$rc" = 6 ]
  check "and says so, printing no figures" bash -c "grep -q -- '--stats was not applied' '$work/second.err' && [ ! -s '$work/second.out' ]"
fi
kill $a; wait $a 2>/dev/null; kill $st; wait $st 2>/dev/null
check "the box's run prints its figures at SIGTERM" grep -q "^Vcore  min " "$work/box.out"
finish
