#!/usr/bin/env bash
# Another machine's chip over ssh beside the local driver path, side by side
# on one private X server at the default interval, on the same driver files:
# CPU of Hevik plus its ssh client for --remote, of Hevik for --hwmon, and on
# the box the CPU of the reader's sh and of sshd's session, per reading. The
# box is loopback (tests/desktop/loopback_ssh.sh), so the link costs no
# network time. Needs root.
# usage: bench/remote.sh [BUILD_DIR] [SECONDS] [RUNS]   (300 s, 2 runs)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
span=${2:-300}
runs=${3:-2}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
source "$root/bench/lib.sh"
start_x
source "$root/tests/desktop/loopback_ssh.sh"
attrs=$board/hwmon/hwmon0
write_chip "$attrs" 125 206 186 188 -2
cp "$HEVIK" "$work/HevikDriver"  # two names, so that single instance lets both run
start_sshd dash || { echo "sshd did not start"; exit 1; }

child_of() { pgrep -P "$1" -x "$2" | head -n1; }
# The sshd process that serves the session of a reader: its parent.
session_of() { ps -o ppid= -p "$1" | tr -d ' '; }

echo "| run | driver: Hevik, % of a core | remote: Hevik + ssh, % of a core | remote / driver | box: sh + sshd session, ms per reading |"
echo "|---|---|---|---|---|"
for run in $(seq "$runs"); do
  "$work/HevikDriver" --hwmon="$attrs" --quit-after=$((span + 40)) >/dev/null 2>&1 & d=$!
  "$HEVIK" --remote=k6box "$ssh_opt" --quit-after=$((span + 40)) >/dev/null 2>&1 & r=$!
  pids+=($d $r)
  window_of $d >/dev/null; window_of $r >/dev/null
  wait_until 20 reader_pid >/dev/null
  sleep 20  # past the start-up
  s=$(child_of $r ssh); sh=$(reader_pid); sess=$(session_of "$sh")
  cpu_ms $d "$span" >"$work/d" & a=$!
  cpu_ms $r "$span" >"$work/r" & b=$!
  cpu_ms "$s" "$span" >"$work/s" & c=$!
  cpu_ms "$sh" "$span" >"$work/sh" & e=$!
  cpu_ms "$sess" "$span" >"$work/sess" & f=$!
  wait $a $b $c $e $f
  kill $d $r 2>/dev/null; wait $d $r 2>/dev/null
  # One reading a second (RemoteLink::kRequestPeriod).
  awk -v d="$(cat "$work/d")" -v r="$(cat "$work/r")" -v s="$(cat "$work/s")" -v sh="$(cat "$work/sh")" \
    -v sess="$(cat "$work/sess")" -v span="$span" -v run="$run" \
    'BEGIN {printf "| %d | %.4f | %.4f (%.4f + %.4f) | %.2f | %.3f (%.3f + %.3f) |\n", run, d/10/span, (r+s)/10/span,
            r/10/span, s/10/span, (r+s)/d, (sh+sess)/span, sh/span, sess/span}'
done
stop_sshd
finish >/dev/null
