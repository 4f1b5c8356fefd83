#!/usr/bin/env bash
# Unattended watching end to end: a full disk under the log, every committed
# sample logged at a 1 ms interval, alarms with and without a desktop
# notification service, and an alarm program beside a log on standard output.
source "$(dirname "$0")/lib.sh"
start_x

printf '[p5]\nlow=5.5\nhigh=6\n' >"$work/limits.ini"   # the simulated 5 V sits below this band

# A full disk: one warning, and the monitor runs on to its end.
"$HEVIK" --simulate --quit-after=4 --log=/dev/full >/dev/null 2>"$work/full.err"; rc=$?
check "a log on a full disk does not stop the monitor (status $rc)" [ "$rc" = 0 ]
check "and says so exactly once" [ "$(grep -c 'cannot write to the log' "$work/full.err")" = 1 ]

# A 1 ms interval: one row per committed sample, none lost or doubled, and
# well over 8000 of them in the run's last 10 s (by the rows' own elapsed
# times, so the time the window took to come does not count).
"$HEVIK" --simulate --quit-after=20 --log="$work/fast.csv" >/dev/null 2>"$work/fast.err" & a=$!; pids+=($a)
w=$(window_of $a)
fast_log() { [ "$(wc -l <"$work/fast.csv")" -gt 200 ]; }
check "the interval is set to 1 ms before the run's last 10 s" fast_interval "$w" fast_log
wait $a
committed=$(sed -n 's/^Committed samples: \([0-9]*\);.*/\1/p' "$work/fast.err")
rows=$(($(wc -l <"$work/fast.csv") - 1))
check "as many rows as committed samples ($rows rows, ${committed:-no} samples)" [ "$rows" = "${committed:-none}" ]
last10=$(awk -F, 'NR > 1 {t[NR] = $2 + 0} END {for (i in t) if (t[i] > t[NR] - 10) n++; print n + 0}' "$work/fast.csv")
check "well over 8000 of them in the last 10 s at 1 ms ($last10)" [ "$last10" -gt 8000 ]
check "elapsed times strictly increase" awk -F, 'NR > 2 && $2 + 0 <= prev {exit 1} NR > 1 {prev = $2 + 0}' "$work/fast.csv"

# No notification service: one line, at the first alarm, and the rest goes on.
env -u DBUS_SESSION_BUS_ADDRESS "$HEVIK" --simulate --quit-after=4 --limits="$work/limits.ini" \
  --log="$work/alarm.csv" >/dev/null 2>"$work/nobus.err"; rc=$?
check "without a notification service the run goes on (status $rc)" [ "$rc" = 0 ]
check "and says so once" [ "$(grep -c 'no desktop notification service' "$work/nobus.err")" = 1 ]
check "the alarm is on stderr" grep -q "p5 left its band" "$work/nobus.err"
check "and in the log's alarms column" bash -c "tail -n1 '$work/alarm.csv' | grep -q ',p5,0\$'"

# The log on standard output: an alarm program that prints there writes
# nothing into it.
printf '#!/bin/sh\necho "alarm $*"\necho ran >>"%s"\n' "$work/ran" >"$work/say.sh"
chmod +x "$work/say.sh"
env -u DBUS_SESSION_BUS_ADDRESS "$HEVIK" --simulate --quit-after=4 --limits="$work/limits.ini" \
  --on-alarm="$work/say.sh" --log=- >"$work/stdout.csv" 2>"$work/say.err"; rc=$?
check "with the log on standard output the run ends well (status $rc)" [ "$rc" = 0 ]
check "the alarm program ran" wait_until 20 test -s "$work/ran"
check "standard output holds the log's rows alone" \
  awk -F, 'NR == 1 {n = NF; bad = $1 != "time"} NF != n || /alarm / {bad = 1} END {exit bad || NR < 2}' "$work/stdout.csv"

# A real notification service: dunst on a private session bus.
if command -v dunst >/dev/null && command -v dbus-run-session >/dev/null; then
  dbus-run-session -- bash -c "
    dunst >'$work/dunst.log' 2>&1 & d=\$!
    for _ in \$(seq 300); do dunstctl is-paused >/dev/null 2>&1 && break; sleep 0.1; done
    '$HEVIK' --simulate --quit-after=4 --limits='$work/limits.ini' >/dev/null 2>'$work/bus.err'
    for _ in \$(seq 300); do [ \"\$(dunstctl count displayed)\" -gt 0 ] && break; sleep 0.1; done
    dunstctl close-all   # the history holds closed notifications
    for _ in \$(seq 300); do [ \"\$(dunstctl count history)\" -gt 0 ] && break; sleep 0.1; done
    dunstctl history >'$work/history.json' 2>&1
    kill \$d" 2>/dev/null
  check "with a notification service, no complaint about it" bash -c "! grep -q 'no desktop notification service' '$work/bus.err'"
  check "the service received Hevik's notification" grep -q "Hevik: p5 out of range" "$work/history.json"
else
  check "dunst and dbus-run-session are installed for this test" false
fi
finish
