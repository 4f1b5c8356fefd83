#!/usr/bin/env bash
# Exec to first map (bench/first_map), Hevik beside Debian's xsensors, the
# minimal Qt program and the floor of any Qt program that shows text
# (bench/bare_qt with one label), on one private X server without a window manager,
# alternating the programs run by run, with and without a session bus. Prints
# the median and spread (least / most) of each, and Hevik's ratios to them.
# xsensors reads a fake sis5595 hwmon chip in a private mount namespace.
# usage: bench/startup.sh [RUNS] [BUILD_DIR]   (15 runs)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}; build=${2:-$root/build}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
command -v xsensors >/dev/null || { echo "needs xsensors (apt-get install xsensors)"; exit 1; }
start_x
fm=$build/bench/first_map

{ printf 'source %q\n' "$root/tests/desktop/chip_files.sh"; cat <<'SH'
mount -t tmpfs none /sys/class || exit 1
write_chip /sys/class/hwmon/hwmon0 125 206 186 188 -2
exec "$1" xsensors
SH
} >"$work/xsensors.sh"

once() {  # once LABEL COMMAND...: one timed start, then the program is ended
  local label=$1; shift
  "$@" 2>"$work/pid" >>"$work/$label.ms"
  sleep 0.3; kill "$(head -n1 "$work/pid")" 2>/dev/null
  sleep 0.5
}
stats() { sort -n "$work/$1.ms" | awk '{a[NR]=$1} END {m = NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2; printf "%.1f|%.1f|%.1f", m, a[1], a[NR]}'; }

for bus in without with; do
  if [ "$bus" = with ]; then
    DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/buspid")
    export DBUS_SESSION_BUS_ADDRESS; pids+=("$(cat "$work/buspid")")
  else
    unset DBUS_SESSION_BUS_ADDRESS
  fi
  rm -f "$work"/*.ms
  for _ in $(seq "$runs"); do
    once hevik "$fm" "$build/Hevik" --simulate --quit-after=3
    once xsensors unshare -m bash "$work/xsensors.sh" "$fm"
    once minimal "$fm" "$build/bench/minimal_qt" 3
    once floor "$fm" "$build/bench/bare_qt" 3 text
  done
  IFS='|' read -r h hl hh <<<"$(stats hevik)"
  IFS='|' read -r x xl xh <<<"$(stats xsensors)"
  IFS='|' read -r m ml mh <<<"$(stats minimal)"
  IFS='|' read -r f fl fh <<<"$(stats floor)"
  echo "### $bus a session bus ($runs runs each)"
  echo "| | median ms | least / most ms | Hevik / it |"
  echo "|---|---|---|---|"
  echo "| Hevik | $h | $hl / $hh | |"
  echo "| Qt floor: one label | $f | $fl / $fh | $(awk -v a="$h" -v b="$f" 'BEGIN {printf "%.2f", a / b}') (floor / xsensors $(awk -v a="$f" -v b="$x" 'BEGIN {printf "%.2f", a / b}')) |"
  echo "| xsensors | $x | $xl / $xh | $(awk -v a="$h" -v b="$x" 'BEGIN {printf "%.2f", a / b}') |"
  echo "| minimal Qt | $m | $ml / $mh | $(awk -v a="$h" -v b="$m" 'BEGIN {printf "%.2f", a / b}') |"
  echo
done
finish >/dev/null
