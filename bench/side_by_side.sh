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

table_header ", % of a core" ""
for run in $(seq "$runs"); do
  ps=()
  for k in "${!bins[@]}"; do
    # shellcheck disable=SC2086
    "${bins[$k]}" ${argss[$k]} --quit-after=$((span + 40)) >/dev/null 2>&1 &
    ps+=($!); pids+=($!)
  done
  for k in "${!ps[@]}"; do place "$k" "$(window_of ${ps[$k]})"; done
  sleep 30
  cpu_each "$span"
  line="| $run |"
  for k in "${!ps[@]}"; do line+=" $(awk -v c="$(cat "$work/cpu$k")" -v s="$span" 'BEGIN {printf "%.4f", c / 10 / s}') |"; done
  echo "$line$(ratios)"
done
finish >/dev/null
