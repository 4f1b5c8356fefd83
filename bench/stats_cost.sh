#!/usr/bin/env bash
# What --stats costs: three runs side by side on one private X server, the
# simulated chip at the given sampling interval (typed into each window as a
# user would), each window uncovered: without --stats, with it, and with it
# and its box open (moved beside the windows, so it covers none). For each:
# the CPU over the same span (perf's task clock where perf works, else the
# kernel's tick accounting) as % of a core, and at the span's end its
# private dirty memory and its resident set (KiB, /proc/PID/smaps_rollup),
# and the committed samples per second of its last five seconds.
# usage: bench/stats_cost.sh SECONDS RUNS [INTERVAL_MS]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
span=${1:?seconds}; runs=${2:?runs}; interval=${3:-1000}
source "$root/tests/desktop/lib.sh" "$root/build/Hevik"
source "$root/bench/lib.sh"
start_x
entries HevikStats "without|$HEVIK|--simulate" "--stats|$HEVIK|--simulate --stats" \
  "--stats, box open|$HEVIK|--simulate --stats"

memory() { awk '/^Private_Dirty:/ {d = $2} /^Rss:/ {r = $2} END {print d, r}' "/proc/$1/smaps_rollup"; }

open_box() {  # open_box PID WINDOW: the box, moved beside the windows
  local before box
  for _ in 1 2 3; do
    before=$(windows_of "$1")
    xdotool windowfocus --sync "$2" 2>/dev/null; xdotool mousemove --window "$2" 20 240 click 3
    wait_until 10 more_windows_than "$1" "$before" || continue
    xdotool key s
    wait_until 20 xdotool search --onlyvisible --name '測定統計 Hevik' >/dev/null || continue
    box=$(xdotool search --onlyvisible --name '測定統計 Hevik' | head -n1)
    xdotool windowmove "$box" 520 330
    return 0
  done
  echo "the box did not open" >&2; return 1
}

echo "interval $interval ms, $span s"
echo "| run | without: CPU %, dirty KiB, RSS KiB, samples/s | --stats | --stats, box open |"
echo "|---|---|---|---|"
for run in $(seq "$runs"); do
  ps=()
  for k in "${!bins[@]}"; do
    # shellcheck disable=SC2086
    HEVIK_STATS=$work/run$k.json "${bins[$k]}" ${argss[$k]} --quit-after=$((span + 30)) >/dev/null 2>&1 &
    ps+=($!); pids+=($!)
  done
  for k in "${!ps[@]}"; do
    w=$(window_of "${ps[$k]}")
    place "$k" "$w"
    if [ "$interval" != 1000 ]; then
      xdotool windowfocus --sync "$w" 2>/dev/null
      xdotool key ctrl+a; xdotool type --delay 50 "$interval"
      xdotool key ctrl+a; xdotool type --delay 50 "$interval"  # the second equal-length edit re-arms
    fi
  done
  open_box "${ps[2]}" "$(window_of "${ps[2]}")"
  sleep 10
  counters=()
  for k in "${!ps[@]}"; do cpu_ms "${ps[$k]}" "$span" >"$work/cpu$k" & counters+=($!); done
  for c in "${counters[@]}"; do wait "$c"; done
  for k in "${!ps[@]}"; do memory "${ps[$k]}" >"$work/mem$k"; done
  for p in "${ps[@]}"; do wait "$p"; done
  line="| $run |"
  for k in "${!ps[@]}"; do
    line+=" $(awk -v c="$(cat "$work/cpu$k")" -v s="$span" 'BEGIN {printf "%.3f", c / 10 / s}'), $(tr ' ' , <"$work/mem$k"), $(json "$work/run$k.json" timer1_per_second_last5) |"
  done
  echo "$line"
done
finish >/dev/null
