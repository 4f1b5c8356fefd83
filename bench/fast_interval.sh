#!/usr/bin/env bash
# Builds side by side at a 1 ms sampling interval, on one private X server:
# for each, the committed samples per second and the CPU (perf's task clock,
# % of a core) over the same 10 s, and its ratio to the first entry, for each
# of several runs. The interval is typed into each window as a user would.
# usage: bench/fast_interval.sh RUNS "LABEL|BINARY" ...
#   e.g. bench/fast_interval.sh 2 "before|/tmp/old/Hevik" "after|build/Hevik"
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:?runs}; shift
source "$root/tests/desktop/lib.sh" "$root/build/Hevik"
source "$root/bench/lib.sh"
start_x
entries HevikFast "$@"
table_header ": samples/s, CPU %" "CPU "
for run in $(seq "$runs"); do
  ps=()
  for k in "${!bins[@]}"; do
    HEVIK_STATS=$work/fast$k.json "${bins[$k]}" --simulate --quit-after=20 >/dev/null 2>&1 &
    ps+=($!); pids+=($!)
  done
  for p in "${ps[@]}"; do window_of "$p" >/dev/null; done
  sleep 1
  for k in "${!ps[@]}"; do
    w=$(window_of "${ps[$k]}")
    place "$k" "$w"
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool type --delay 50 1; xdotool key ctrl+a; xdotool type --delay 50 1   # the second equal-length edit re-arms
  done
  sleep 2
  cpu_each 10
  line="| $run |"
  for k in "${!ps[@]}"; do
    line+=" $(json "$work/fast$k.json" timer1_per_second_last5), $(awk -v c="$(cat "$work/cpu$k")" 'BEGIN {printf "%.2f", c / 100}') |"
  done
  echo "$line$(ratios)"
done
finish >/dev/null
