#!/usr/bin/env bash
# Whole-program figures, Hevik beside a minimal Qt 6 program doing the same
# per-second drawing, on one private X server:
#   start-up (exec to first frame, to first readings), ticks per second at a
#   1 ms interval with the event loop's lateness, CPU and memory over a long
#   run at the default interval, and instructions per tick and per second
#   under callgrind.
# usage: bench/whole_program.sh [BUILD_DIR] [LONG_SECONDS]   (600 by default)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
long=${2:-600}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
source "$root/bench/lib.sh"
start_x
minimal=$build/bench/minimal_qt
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "## Start-up (median of 10 runs)"
for i in $(seq 10); do
  HEVIK_STATS=$work/h$i.json HEVIK_STATS_T0=$(date +%s%N) "$HEVIK" --simulate --quit-after=2
  HEVIK_STATS=$work/m$i.json HEVIK_STATS_T0=$(date +%s%N) "$minimal" 1
done
hf=$(for i in $(seq 10); do json "$work/h$i.json" exec_to_first_frame_ms; done | median)
hr=$(for i in $(seq 10); do json "$work/h$i.json" exec_to_first_readings_ms; done | median)
mf=$(for i in $(seq 10); do json "$work/m$i.json" exec_to_first_frame_ms; done | median)
echo "| | Hevik | minimal Qt |"
echo "|---|---|---|"
echo "| exec to first painted frame | $hf ms | $mf ms |"
echo "| exec to first readings shown | $hr ms | |"

echo
echo "## A 1 ms sampling interval"
HEVIK_STATS=$work/fast.json "$HEVIK" --simulate --quit-after=14 &
p=$!
w=$(window_of $p)
sleep 1
xdotool windowactivate --sync "$w" 2>/dev/null
xdotool type --delay 50 1; xdotool key ctrl+a; xdotool type --delay 50 1   # the second equal-length edit re-arms
wait $p
echo "| committed samples per second (last 5 s) | $(json "$work/fast.json" timer1_per_second_last5) |"
echo "| event loop lateness, median / p99 / max | $(json "$work/fast.json" loop_late_median_ms) / $(json "$work/fast.json" loop_late_p99_ms) / $(json "$work/fast.json" loop_late_max_ms) ms |"

echo
echo "## ${long} s at the default interval, side by side"
# With a window manager, and Hevik's window the active one, as on a desktop:
# its interval field has the focus and a caret.
start_wm
"$minimal" $((long + 10)) & m=$!
"$HEVIK" --simulate --quit-after=$((long + 10)) & h=$!
xdotool windowactivate --sync "$(window_of $h)" 2>/dev/null
cpu() { awk '{print $14 + $15}' /proc/$1/stat; }
mem() { awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END {print r" "p}' /proc/$1/smaps_rollup; }
sleep 60
read -r hrss60 hpss60 <<<"$(mem $h)"; read -r mrss60 mpss60 <<<"$(mem $m)"
hcpu60=$(cpu $h); mcpu60=$(cpu $m)
# perf's task clock, where perf is installed, measures the same span in
# nanoseconds rather than in the 10 ms ticks of /proc/PID/stat.
if command -v perf >/dev/null; then
  # Counted minute by minute as well: a minute disturbed by the machine's
  # other work shows as such instead of hiding in the total.
  perf stat -x, -I 60000 -e task-clock -p $h sleep $((long - 60)) 2>"$work/perf-h" &
  perf stat -x, -I 60000 -e task-clock -p $m sleep $((long - 60)) 2>"$work/perf-m"
  wait %%
else
  sleep $((long - 60))
fi
read -r hrss hpss <<<"$(mem $h)"; read -r mrss mpss <<<"$(mem $m)"
hcpu=$(cpu $h); mcpu=$(cpu $m)
hz=$(getconf CLK_TCK)
wait $h $m
pct() { awk -v t="$1" -v s="$2" -v hz="$hz" 'BEGIN {printf "%.4f", 100 * t / hz / s}'; }
echo "| | Hevik | minimal Qt | ratio |"
echo "|---|---|---|---|"
echo "| CPU over the last $((long - 60)) s (% of one core) | $(pct $((hcpu - hcpu60)) $((long - 60))) | $(pct $((mcpu - mcpu60)) $((long - 60))) | $(awk -v a=$((hcpu - hcpu60)) -v b=$((mcpu - mcpu60)) 'BEGIN {printf "%.2f", b ? a / b : 0}') |"
if [ -s "$work/perf-h" ] && [ -s "$work/perf-m" ]; then
  th=$(awk -F, '/task-clock/ {t += $2} END {print t}' "$work/perf-h"); tm=$(awk -F, '/task-clock/ {t += $2} END {print t}' "$work/perf-m")
  echo "| CPU by perf's task clock, same span (% of one core) | $(awk -v t=$th -v s=$((long - 60)) 'BEGIN {printf "%.4f", t / 10 / s}') | $(awk -v t=$tm -v s=$((long - 60)) 'BEGIN {printf "%.4f", t / 10 / s}') | $(awk -v a=$th -v b=$tm 'BEGIN {printf "%.2f", a / b}') |"
  # Whole minutes only: the last interval is cut short by the end of the span.
  minutes() { awk -F, '/task-clock/ && $1 > 59 {printf "%.4f\n", $2 / 600}' "$1" | head -n $(((long - 60) / 60)) | sort -n |
    awk '{a[NR] = $1} END {printf "%s / %s / %s", a[1], (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[NR]}'; }
  echo "| CPU minute by minute, least / median / most (% of one core) | $(minutes "$work/perf-h") | $(minutes "$work/perf-m") | |"
fi
echo "| CPU over the whole run (s) | $(awk -v t=$hcpu -v hz=$hz 'BEGIN {print t / hz}') | $(awk -v t=$mcpu -v hz=$hz 'BEGIN {print t / hz}') | |"
echo "| resident memory at 60 s / at ${long} s (KiB) | $hrss60 / $hrss | $mrss60 / $mrss | $(awk -v a=$hrss -v b=$mrss 'BEGIN {printf "%.2f", a / b}') |"
echo "| proportional memory at 60 s / at ${long} s (KiB) | $hpss60 / $hpss | $mpss60 / $mpss | $(awk -v a=$hpss -v b=$mpss 'BEGIN {printf "%.2f", a / b}') |"

echo
echo "## Instructions per full tick (callgrind)"
ir() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bench/tick_driver" "$@" 2>&1 | awk '/Collected/ {print $NF}'; }
a=$(ir 100); b=$(ir 1100)
echo "| instructions per tick (sample, panels and redraw, full history) | $(( (b - a) / 1000 )) |"
a=$(ir 100 second); b=$(ir 600 second)
c=$(ir 100 apart); d=$(ir 600 apart)
echo "| instructions per second at the default interval (two ticks, one composition) | $(( (b - a) / 500 )) |"
echo "| the same with the chart composed after each tick | $(( (d - c) / 500 )) |"
finish >/dev/null
