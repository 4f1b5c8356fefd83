#!/usr/bin/env bash
# The whole program on the kernel driver's path beside the simulated chip,
# side by side on one private X server at the default interval: CPU of each
# over the same span (perf's task clock where perf is installed, else the
# kernel's tick accounting), and their ratio, for each of several runs.
# usage: bench/driver_path.sh [BUILD_DIR] [SECONDS] [RUNS]   (300 s, 2 runs)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
span=${2:-300}
runs=${3:-2}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
source "$root/bench/lib.sh"
start_x

# The driver's files for registers 125, 206, 186, 188 and s = -2.
attrs=$work/attrs
write_chip "$attrs" 125 206 186 188 -2 ""  # no name file: --hwmon names the folder
# Two executable names, so that single instance lets both run.
cp "$HEVIK" "$work/HevikDriver"

echo "| run | simulated, % of a core | driver, % of a core | driver / simulated |"
echo "|---|---|---|---|"
for run in $(seq "$runs"); do
  "$HEVIK" --simulate --quit-after=$((span + 40)) >/dev/null 2>&1 & s=$!
  "$work/HevikDriver" --hwmon="$attrs" --quit-after=$((span + 40)) >/dev/null 2>&1 & d=$!
  pids+=($s $d)
  # Side by side, neither covering the other: a covered window paints less.
  xdotool windowmove "$(window_of $s)" 10 10 2>/dev/null
  xdotool windowmove "$(window_of $d)" 520 10 2>/dev/null
  sleep 30  # past start-up
  cpu_ms $s "$span" >"$work/s.ms" & cpu_ms $d "$span" >"$work/d.ms"; wait %%
  wait $s $d
  awk -v s="$(cat "$work/s.ms")" -v d="$(cat "$work/d.ms")" -v span="$span" -v run="$run" \
    'BEGIN {printf "| %d | %.4f | %.4f | %.2f |\n", run, s / 10 / span, d / 10 / span, d / s}'
done
finish >/dev/null
