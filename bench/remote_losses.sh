#!/usr/bin/env bash
# The remote source through repeated losses of its box, as an unattended
# monitor lives through a flaky link: a loopback sshd (tests/desktop/loopback_ssh.sh)
# is killed with its session LOSSES times, each loss OUTAGE seconds long and
# GAP seconds after the last recovery. For each: seconds until the caption
# turned stale, and until it was fresh again after the box was back; then
# whether the run was still up, its log rows and stale rows, RSS and fds.
# Needs root (the mount namespace), openssh-server and busybox.
# usage: bench/remote_losses.sh [BUILD_DIR] [LOSSES] [OUTAGE] [GAP]   (build, 6, 10, 20)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
losses=${2:-6}
outage=${3:-10}
gap=${4:-20}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
start_x
source "$root/tests/desktop/loopback_ssh.sh"
write_chip "$board/hwmon/hwmon1/device" 125 206 186 188 100

vitals() { echo "RSS $(awk '/^VmRSS/ {print $2}' "/proc/$1/status") KiB, $(ls "/proc/$1/fd" | wc -l) fds"; }

start_sshd dash || { echo "sshd did not start"; exit 1; }
log=$work/remote.csv
"$HEVIK" --remote=k6box "$ssh_opt" --log="$log" --quit-after=3600 >/dev/null 2>"$work/remote.err" &
h=$!; pids+=($h)
w=$(window_of $h) && wait_until 60 is_fresh "$w" || { echo "never fresh: $(caption "$w")"; exit 1; }
echo "fresh at start; $(vitals $h)"
echo "| loss | stale after, s | fresh after the box was back, s |"
echo "|---|---|---|"
for loss in $(seq "$losses"); do
  lost_at=$SECONDS; r=$(reader_pid)
  stop_sshd; kill -KILL "$r" 2>/dev/null
  wait_until 30 is_stale "$w"; stale=$((SECONDS - lost_at))
  (( SECONDS - lost_at < outage )) && sleep $((outage - (SECONDS - lost_at)))
  start_sshd dash; back_at=$SECONDS
  if wait_until 60 is_fresh "$w"; then fresh=$((SECONDS - back_at)); else fresh="never (60 s)"; fi
  echo "| $loss | $stale | $fresh |"
  sleep "$gap"
done
running $h && echo "still running; $(vitals $h)" || echo "the run ended"
echo "log rows $(($(wc -l <"$log") - 1)), stale rows $(grep -c ',1$' "$log")"
kill $h; wait $h 2>/dev/null
stop_sshd
