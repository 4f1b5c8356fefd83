#!/usr/bin/env bash
# Several Hevik runs side by side on one private X server at the default
# interval, each window uncovered: the CPU of each over the same span (perf's
# task clock where perf works, else the kernel's tick accounting), as % of a
# core and as a ratio to the first entry, for each of several runs.
# usage: bench/side_by_side.sh SECONDS RUNS "LABEL|BINARY|ARGS" ...
#   e.g. bench/side_by_side.sh 300 2 "simulated|build/Hevik|--simulate" \
#          "driver|build/Hevik|--hwmon=/tmp/attrs"
# Each entry runs under its own executable name, so single instance lets all run.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
span=${1:?seconds}; runs=${2:?runs}; shift 2
source "$root/tests/desktop/lib.sh" "${root}/build/Hevik"
source "$root/bench/lib.sh"
start_x

entries HevikBench "$@"

header="| run |"; sep="|---|"
for l in "${labels[@]}"; do header+=" $l, % of a core |"; sep+="---|"; done
for l in "${labels[@]:1}"; do header+=" $l / ${labels[0]} |"; sep+="---|"; done
echo "$header"; echo "$sep"
for run in $(seq "$runs"); do
  ps=()
  for k in "${!bins[@]}"; do
    # shellcheck disable=SC2086
    "${bins[$k]}" ${argss[$k]} --quit-after=$((span + 40)) >/dev/null 2>&1 &
    ps+=($!); pids+=($!)
  done
  for k in "${!ps[@]}"; do xdotool windowmove "$(window_of ${ps[$k]})" $((10 + 500 * (k % 2))) $((10 + 300 * (k / 2))) 2>/dev/null; done
  sleep 30
  counters=()
  for k in "${!ps[@]}"; do cpu_ms "${ps[$k]}" "$span" >"$work/cpu$k" & counters+=($!); done
  for c in "${counters[@]}"; do wait "$c"; done
  for p in "${ps[@]}"; do wait "$p"; done
  line="| $run |"
  base=$(cat "$work/cpu0")
  for k in "${!ps[@]}"; do line+=" $(awk -v c="$(cat "$work/cpu$k")" -v s="$span" 'BEGIN {printf "%.4f", c / 10 / s}') |"; done
  for k in "${!ps[@]}"; do
    [ "$k" = 0 ] && continue
    line+=" $(awk -v a="$(cat "$work/cpu$k")" -v b="$base" 'BEGIN {printf "%.2f", a / b}') |"
  done
  echo "$line"
done
finish >/dev/null
