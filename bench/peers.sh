#!/usr/bin/env bash
# Hevik beside its peers, side by side on one private X server at a 1 s
# refresh: Debian's xsensors (reading a fake sis5595 hwmon chip in a private
# mount namespace: a tmpfs over /sys/class, its values rewritten once a
# second) and the project's minimal Qt program; for memory also the floor of
# any Qt program that shows text (bench/bare_qt with one label). For each
# run: CPU over the same span by perf's task clock (% of a core), private
# dirty memory and resident memory at the end, and the ratios of Hevik to
# each peer and to the floor.
# usage: bench/peers.sh [SECONDS] [RUNS] [BUILD_DIR]   (300 s, 2 runs)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
span=${1:-300}; runs=${2:-2}; build=${3:-$root/build}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
source "$root/bench/lib.sh"
command -v xsensors >/dev/null || { echo "needs xsensors (apt-get install xsensors)"; exit 1; }
start_x

dirty_kb() { awk '/^Private_Dirty:/ {print $2}' /proc/$1/smaps_rollup; }
rss_kb() { awk '/^Rss:/ {print $2}' /proc/$1/smaps_rollup; }

# xsensors in its own mount namespace, where /sys/class holds only the fake chip.
{ printf 'source %q\n' "$root/tests/desktop/chip_files.sh"; cat <<'SH'
mount -t tmpfs none /sys/class || exit 1
d=/sys/class/hwmon/hwmon0
write() { write_chip $d $((125 + $1 % 2)) 206 186 188 $((-2 + $1 % 3)); }
write 0
xsensors >/dev/null 2>&1 & x=$!
echo $x >"$1"
i=0; while kill -0 $x 2>/dev/null; do i=$((i + 1)); write $i; sleep 1; done
SH
} >"$work/xsensors.sh"

echo "| run | Hevik | xsensors | minimal Qt | Hevik / xsensors | Hevik / minimal Qt | private dirty KiB: Hevik / xsensors / minimal Qt / Qt floor | dirty: Hevik / floor | resident KiB: Hevik / floor |"
echo "|---|---|---|---|---|---|---|---|---|"
for run in $(seq "$runs"); do
  rm -f "$work/xpid"
  unshare -m bash "$work/xsensors.sh" "$work/xpid" & pids+=($!)
  "$HEVIK" --simulate --quit-after=$((span + 40)) >/dev/null 2>&1 & h=$!; pids+=($h)
  "$build/bench/minimal_qt" $((span + 40)) >/dev/null 2>&1 & m=$!; pids+=($m)
  # The floor of memory: a Qt program showing one label in the Japanese face.
  "$build/bench/bare_qt" $((span + 40)) text >/dev/null 2>&1 & f=$!; pids+=($f)
  for _ in $(seq 50); do [ -s "$work/xpid" ] && break; sleep 0.1; done
  x=$(cat "$work/xpid")
  xdotool windowmove "$(window_of $h)" 10 10 2>/dev/null
  xdotool windowmove "$(window_of $m)" 520 10 2>/dev/null
  xdotool windowmove "$(window_of $x)" 10 330 2>/dev/null
  xdotool windowmove "$(window_of $f)" 520 330 2>/dev/null
  sleep 30
  cpu_ms $h "$span" >"$work/h" & a=$!; cpu_ms $x "$span" >"$work/x" & b=$!; cpu_ms $m "$span" >"$work/m" & c=$!
  wait $a $b $c
  dh=$(dirty_kb $h); dx=$(dirty_kb $x); dm=$(dirty_kb $m); df=$(dirty_kb $f); rh=$(rss_kb $h); rf=$(rss_kb $f)
  kill $x $f 2>/dev/null; wait $h $m $f 2>/dev/null
  awk -v h="$(cat "$work/h")" -v x="$(cat "$work/x")" -v m="$(cat "$work/m")" -v s="$span" -v r="$run" \
    -v dh="$dh" -v dx="$dx" -v dm="$dm" -v df="$df" -v rh="$rh" -v rf="$rf" \
    'BEGIN {printf "| %d | %.4f | %.4f | %.4f | %.2f | %.2f | %s / %s / %s / %s | %.2f | %s / %s |\n", r, h/10/s, x/10/s, m/10/s, h/x, h/m, dh, dx, dm, df, dh/df, rh, rf}'
done
finish >/dev/null
