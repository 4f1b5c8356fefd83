#!/usr/bin/env bash
# Unattended watching under faults, end to end: the log's reader stalls or
# goes away, a FIFO where a file should be, a full tmpfs under the log, the
# chip's files vanishing under a running log, and a second start given
# watching options. No case may hold the window or end the run early.
source "$(dirname "$0")/lib.sh"
start_x

whole_rows() {  # whole_rows FILE: every line after the header has the header's fields
  awk -F, 'NR == 1 {n = NF} NF != n {exit 1}' "$1"
}
stale_caption() { caption "$1" | grep -q stale; }
fresh_caption() { local c; c=$(caption "$1") && [ -n "$c" ] && ! grep -q stale <<<"$c"; }
status_written() { [ -s "$1" ]; }

# A reader that stops reading, at 1 ms: rows are dropped and counted, and
# the run still ends on time.
( "$HEVIK" --simulate --quit-after=15 --log=- 2>"$work/stall.err" & h=$!; echo $h >"$work/stall.pid"; wait $h
  echo $? >"$work/stall.rc" ) | sleep 90 &
pids+=($!)
wait_until 30 status_written "$work/stall.pid"
w=$(window_of "$(cat "$work/stall.pid")")
check "the interval is set to 1 ms, and the reader falls behind" fast_interval "$w" grep -q 'does not keep up' "$work/stall.err"
check "a stalled reader does not hold the run past --quit-after" wait_until 60 status_written "$work/stall.rc"
check "it ends with 0 (was $(cat "$work/stall.rc" 2>/dev/null))" [ "$(cat "$work/stall.rc" 2>/dev/null)" = 0 ]
check "the dropping is said once" [ "$(grep -c 'does not keep up' "$work/stall.err")" = 1 ]
check "and counted" grep -Eq 'log rows dropped: [1-9]' "$work/stall.err"

# A reader that goes away: one warning, no SIGPIPE, the run goes on to its end.
"$HEVIK" --simulate --quit-after=4 --log=- 2>"$work/gone.err" | head -2 >"$work/gone.out"
rc=${PIPESTATUS[0]}
check "a reader that exits does not end the monitor (status $rc)" [ "$rc" = 0 ]
check "one warning says the reader closed the log" [ "$(grep -c 'its reader has closed it' "$work/gone.err")" = 1 ]
check "the reader got the header and a row" [ "$(wc -l <"$work/gone.out")" = 2 ]

# FIFOs where files should be: refused at once, never waited on.
mkfifo "$work/fifo"
timeout 20 "$HEVIK" --simulate --log="$work/fifo" 2>"$work/fifo-log.err"; rc=$?
check "a FIFO nobody reads as --log is refused at once (status $rc)" [ "$rc" = 2 ]
check "saying to start its reader first" grep -q "no program reads yet" "$work/fifo-log.err"
write_chip "$work/attrs-fifo"
rm "$work/attrs-fifo/in1_input"; mkfifo "$work/attrs-fifo/in1_input"
timeout 20 "$HEVIK" --hwmon="$work/attrs-fifo" --quit-after=3 >/dev/null 2>"$work/fifo-attr.err"; rc=$?
check "a FIFO among the driver's files is refused at start (status $rc)" [ "$rc" = 3 ]
check "naming it" grep -q "in1_input is not a file" "$work/fifo-attr.err"
timeout 20 env HEVIK_IOPORTS="$work/fifo" "$HEVIK" --quit-after=3 >/dev/null 2>"$work/fifo-ioports.err"; rc=$?
check "a FIFO as the port listing does not hold the start (status $rc)" [ "$rc" != 124 ]

# The chip's files vanish and come back under a running log with limits:
# stale rows are marked, the source is in alarm, the channels are not judged.
write_chip "$work/attrs"
printf '[vio]\nlow=3\nhigh=3.6\n' >"$work/limits.ini"
"$HEVIK" --hwmon="$work/attrs" --quit-after=30 --log="$work/stale.csv" --limits="$work/limits.ini" \
  >/dev/null 2>"$work/stale.err" & h=$!; pids+=($h)
w=$(window_of $h)
rows() { [ "$(awk -F, -v s="$2" 'NR > 1 && $NF == s' "$work/stale.csv" | wc -l)" -ge "$1" ]; }
wait_until 30 rows 2 0
rm "$work/attrs/in1_input"
check "the caption turns stale while the driver's file is gone" wait_until 10 stale_caption "$w"
check "stale rows are marked in the log" wait_until 10 rows 2 1
mkfifo "$work/attrs/in1_input"   # a FIFO in its place stays stale, never blocks
staleRows=$(awk -F, 'NR > 1 && $NF == 1' "$work/stale.csv" | wc -l)
check "a FIFO in its place keeps the rows coming" wait_until 10 rows $((staleRows + 2)) 1
rm "$work/attrs/in1_input"; echo 3296 >"$work/attrs/in1_input"
check "and fresh again once the file is back" wait_until 10 fresh_caption "$w"
check "all this while the run was still on (its --quit-after is 30 s)" running $h
wait $h; rc=$?
check "the run ends on time with 0 (was $rc)" [ "$rc" = 0 ]
check "the source's loss is an alarm, and its return" bash -c "grep -q 'source lost' '$work/stale.err' && grep -q 'source back' '$work/stale.err'"
check "stale rows name the source in alarm, and no channel" bash -c "awk -F, 'NR > 1 && \$NF == 1 && \$(NF-1) != \"source\" {bad = 1} END {exit bad}' '$work/stale.csv'"
check "the vio channel was not judged on stale readings" bash -c "! grep -q 'vio left its band' '$work/stale.err'"
check "every row is whole" whole_rows "$work/stale.csv"

# A full tmpfs under the log: the row cut short is taken back, and the next
# run that appends starts on a new line after whatever another program left.
if unshare -m true 2>/dev/null; then
  mkdir "$work/small"
  unshare -m bash -c "
    mount -t tmpfs -o size=8k tmpfs '$work/small' || exit
    head -c 4096 /dev/zero >'$work/small/pad'
    { sed -n 1p '$work/stale.csv'; for i in \$(seq 30); do printf '%0120d\n' 0; done; } >'$work/small/log.csv'
    '$HEVIK' --simulate --quit-after=6 --log='$work/small/log.csv' >/dev/null 2>'$work/full.err'
    echo \$? >'$work/full.rc'
    cp '$work/small/log.csv' '$work/full.csv'"
  check "a full tmpfs does not stop the monitor (status $(cat "$work/full.rc" 2>/dev/null))" [ "$(cat "$work/full.rc" 2>/dev/null)" = 0 ]
  check "it says so once" [ "$(grep -c 'No space left' "$work/full.err")" = 1 ]
  check "the log ends with a whole row" bash -c "[ \"\$(tail -c1 '$work/full.csv' | od -An -c | tr -d ' ')\" = '\\n' ] && tail -n1 '$work/full.csv' | awk -F, '{exit NF != 15}'"
  check "the disk filled after some rows were written" [ "$(grep -c '^20' "$work/full.csv")" -ge 1 ]
else
  check "unshare can make a private mount namespace for the full-disk case" false
fi

# A second start with watching options is refused with its own status and
# writes nothing; without them it raises the running one and ends with 0.
"$HEVIK" --simulate >/dev/null 2>&1 & first=$!; pids+=($first)
window_of $first >/dev/null
"$HEVIK" --simulate --log="$work/second.csv" --limits="$work/limits.ini" 2>"$work/second.err"; rc=$?
check "a second start given --log and --limits ends with 6 (was $rc)" [ "$rc" = 6 ]
check "saying they were not applied" grep -q "were not applied" "$work/second.err"
check "and writes no log" [ ! -e "$work/second.csv" ]
"$HEVIK" --simulate 2>/dev/null; rc=$?
check "a plain second start still ends with 0 (was $rc)" [ "$rc" = 0 ]
kill $first
finish
