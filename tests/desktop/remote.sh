#!/usr/bin/env bash
# Another machine's chip over ssh, with real parts on loopback only: Debian's
# sshd on 127.0.0.1 and a free port, with throw-away host and user keys in
# the test's own directory, inside a private mount namespace whose
# /sys/class/hwmon holds a fake sis5595 device that the test writes; Hevik's
# ssh is given a throw-away configuration with --ssh='ssh -F FILE'. Nothing
# is written to any ~/.ssh, and no other address is used. The remote /bin/sh
# is dash (Debian's) and then busybox sh, bound over it in the namespace.
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/sshd ] || ! command -v busybox >/dev/null; then
  echo "needs root (for the mount namespace), openssh-server and busybox: scripts/setup.sh --tests"; exit 1
fi
start_x
source "$(dirname "$0")/loopback_ssh.sh"
attrs=$board/hwmon/hwmon1/device  # the older layout: name and values under device/
mkdir -p "$board/hwmon/hwmon0"; echo acpitz >"$board/hwmon/hwmon0/name"
write_chip "$attrs" 125 206 186 188 100

rows() { wc -l <"$1" 2>/dev/null || echo 0; }
# A row's counts are followed by its alarms and stale columns.
has_row() { grep -q ",remote:k6box,.*,$2,[^,]*,[01]\$" "$1"; }  # has_row LOG "C0,C1,C2,C3,S"
readings_of() { grep ",$2,[^,]*,[01]\$" "$1" | tail -n1 | cut -d, -f4-8; }  # the printed readings

# Readings over the edges equal those of the local driver path on the same
# files (counts exactly; the printed readings of the same counts), on both shells.
rows_table=("0 0 0 0 -128" "255 255 255 255 127" "125 206 186 188 100" "1 2 3 4 -1")
for shell in dash busybox; do
  start_sshd "$shell" || { check "sshd ($shell) starts" false; continue; }
  rm -f "$work/remote.csv" "$work/local.csv"
  # Both runs are ended by the test; --quit-after only keeps a lost run from staying.
  "$HEVIK" --remote=k6box "$ssh_opt" --log="$work/remote.csv" --quit-after=900 >/dev/null 2>"$work/remote.$shell.err" &
  h=$!; pids+=($h)
  mkdir -p -m 700 "$work/runtime2"
  XDG_RUNTIME_DIR=$work/runtime2 "$HEVIK" --hwmon="$attrs" --log="$work/local.csv" --quit-after=900 >/dev/null 2>&1 &
  l=$!; pids+=($l)
  w=$(window_of $h)
  check "($shell) the caption names the box" wait_until 30 is_fresh "$w" || echo "# caption: $(caption "$w")"
  for row in "${rows_table[@]}"; do
    read -r c0 c1 c2 c3 s <<<"$row"
    write_chip "$attrs" $c0 $c1 $c2 $c3 $s
    key="$c0,$c1,$c2,$c3,$s"
    check "($shell) counts $key arrive exactly" wait_until 20 has_row "$work/remote.csv" "$key"
    wait_until 20 grep -q ",$key,[^,]*,[01]\$" "$work/local.csv"
    check "($shell) and read as the local driver path reads them" \
      [ "$(readings_of "$work/remote.csv" "$key")" = "$(readings_of "$work/local.csv" "$key")" ]
  done
  [ "$shell" = busybox ] && break
  kill $l; wait $l 2>/dev/null

  # The reader stopped for 10 s: the window goes on ticking, the caption
  # turns stale within the bound (3 s) and fresh again after SIGCONT. The
  # bound is judged in the log's rows, one a tick whatever the load (3 s and
  # a tick are four rows); the caption, drawn by the same tick, is given
  # seconds.
  r=$(reader_pid)
  check "the reader runs on the box as /bin/sh -s" [ -n "$r" ]
  # Only the lines from the stop on count: the board's files are rewritten
  # in place above, and a read that met one empty said a spell of its own.
  said_before=$(wc -l <"$work/remote.$shell.err")
  kill -STOP "$r"; before=$(($(rows "$work/remote.csv") - 1)); stopped_at=$SECONDS
  check "stopped: the caption turns stale (within 20 s)" wait_until 20 is_stale "$w" || echo "# caption: $(caption "$w")"
  stale_at=$(awk -F, -v n="$before" 'NR - 1 > n && $NF == 1 {print NR - 1; exit}' "$work/remote.csv")
  check "the log marks it stale within 3 s and a tick of the stop (row ${stale_at:-none}, $before rows before it)" \
    [ "${stale_at:-0}" -ge 1 -a "${stale_at:-0}" -le $((before + 4)) ]
  before=$((before + 1))
  (( SECONDS - stopped_at < 10 )) && sleep $((10 - (SECONDS - stopped_at)))  # the stop lasts 10 s, whatever the checks took
  check "the window kept ticking meanwhile" [ $(($(rows "$work/remote.csv") - before)) -ge 7 ]
  kill -CONT "$r"
  check "continued: fresh again (within 20 s)" wait_until 20 is_fresh "$w" || echo "# caption: $(caption "$w")"
  said_since() { tail -n +$((said_before + 1)) "$work/remote.$shell.err" | grep -c "$1"; }
  check "one line said the start of staleness" [ "$(said_since "cannot read the sis5595 driver on k6box")" = 1 ]
  check "one line its end" [ "$(said_since "the sis5595 driver on k6box reads again")" = 1 ]
  [ "$(said_since "cannot read the sis5595 driver on k6box")$(said_since "on k6box reads again")" = 11 ] ||
    sed 's/^/#   /' "$work/remote.$shell.err"  # what it said, to tell the stop's spell from others

  # The box unreachable: the session killed with its server. Stale, the end
  # said once, then a new session serves once the server is back.
  stop_sshd; kill -KILL "$r" 2>/dev/null
  check "the link lost: stale" wait_until 20 is_stale "$w" || echo "# caption: $(caption "$w")"
  check "the lost session is said" wait_until 30 grep -q "the ssh session with k6box ended" "$work/remote.$shell.err"
  sleep 8  # failed tries after 1, 2 and 4 s
  check "a failure kind is said once, however often it recurs" \
    [ "$(grep -c "session with k6box ended (.*Connection refused" "$work/remote.$shell.err")" = 1 ]
  start_sshd dash
  check "a new session serves fresh readings" wait_until 60 is_fresh "$w" || echo "# caption: $(caption "$w")"
  check "from a new reader" [ -n "$(reader_pid)" ]

  # Losses 20 s apart, each 10 s long: every session that served starts the
  # reconnect delays afresh, so each recovery comes within a few seconds of
  # the box's return (tries 1, 3, 7 and 15 s after the loss), not ever later.
  for loss in 1 2; do
    lost_at=$SECONDS; r=$(reader_pid)
    stop_sshd; kill -KILL "$r" 2>/dev/null
    wait_until 8 is_stale "$w"
    (( SECONDS - lost_at < 10 )) && sleep $((10 - (SECONDS - lost_at)))
    start_sshd dash; back_at=$SECONDS
    wait_until 30 is_fresh "$w"
    check "loss $loss, 20 s after the last: fresh $((SECONDS - back_at)) s after the box was back (at most 9)" \
      [ $((SECONDS - back_at)) -le 9 ]
    [ "$loss" = 1 ] && (( SECONDS - lost_at < 20 )) && sleep $((20 - (SECONDS - lost_at)))
  done
  kill $h; wait $h 2>/dev/null
  stop_sshd
done
kill $h $l 2>/dev/null; wait $h $l 2>/dev/null
stop_sshd

# A far side that takes the connection and never speaks (a listener on
# 127.0.0.1 that accepts and stays silent, reached by a stand-in for ssh):
# the start waits only until --quit-after's end, and the run ends there with
# the refusal's status and words, with no box kept up after it.
python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4)
print(s.getsockname()[1], flush=True)
held = []
while True: held.append(s.accept()[0])
' >"$work/silent.port" & silent=$!; pids+=($silent)
wait_until 10 test -s "$work/silent.port"
printf '#!/bin/sh\nexec busybox nc 127.0.0.1 %s\n' "$(cat "$work/silent.port")" >"$work/silent-ssh"; chmod +x "$work/silent-ssh"
t0=$(date +%s%N)
timeout 60 "$HEVIK" --remote=k6box "--ssh=$work/silent-ssh" --quit-after=3 >/dev/null 2>"$work/silent.err"; rc=$?
took=$((($(date +%s%N) - t0) / 1000000))
check "a silent far side is refused with status 3 (was $rc)" [ "$rc" = 3 ]
check "at --quit-after's end (3 s), not after the 15 s start wait (took $took ms)" [ "$took" -lt 8000 ]
check "saying that no answer came" grep -q "no answer from k6box within" "$work/silent.err" || cat "$work/silent.err"
kill $silent 2>/dev/null; wait $silent 2>/dev/null

# Refusals at start: exit 3 with ssh's or the reader's words.
start_sshd dash
# The refusal's box is dismissed as a user would; --quit-after only bounds a
# start that wrongly goes on.
refused() {  # refused WHAT WORDS CONFIG
  "$HEVIK" --remote=k6box "--ssh=ssh -F $ssh_dir/$3" --quit-after=120 >/dev/null 2>"$work/refusal.err" &
  local r=$! rc; pids+=($r)
  dismiss_box $r >/dev/null
  wait $r; rc=$?
  check "$1 is refused with status 3 (was $rc)" [ "$rc" = 3 ]
  check "saying \"$2\"" grep -q "$2" "$work/refusal.err"
}
refused "an unknown host" "Host key verification failed" config.unknown
refused "a refused key" "Permission denied" config.stranger
mv "$board/hwmon/hwmon1" "$board/away"
refused "a box without the driver" "its sis5595 driver is not loaded" config
mkdir "$board/module/sis5595"
refused "a box whose driver shows no device" "shows no hwmon device" config
mv "$board/away" "$board/hwmon/hwmon1"; rmdir "$board/module/sis5595"

# The ssh:// form, with its port; the log names the host alone.
printf 'Host 127.0.0.1\n  IdentityFile %s\n  IdentitiesOnly yes\n  UserKnownHostsFile %s\n  GlobalKnownHostsFile /dev/null\n' \
  "$ssh_dir/user_key" "$ssh_dir/known_hosts" >"$ssh_dir/config.uri"
"$HEVIK" "--remote=ssh://root@127.0.0.1:$port" "--ssh=ssh -F $ssh_dir/config.uri" --log=- --quit-after=8 \
  >"$work/uri.csv" 2>"$work/uri.err"; rc=$?
check "an ssh:// destination with a port is read (status $rc)" grep -q ",remote:127.0.0.1," "$work/uri.csv" || {
  sed 's/^/#   /' "$work/uri.csv" "$work/uri.err"; }
stop_sshd

# A destination that ssh would take for an option: a usage error, and no ssh started.
printf '#!/bin/sh\ntouch %s/ssh-started\n' "$work" >"$work/record-ssh"; chmod +x "$work/record-ssh"
for dest in "-oProxyCommand=touch $work/proxied" "ssh://-oProxyCommand=x" $'k6box\nx'; do
  "$HEVIK" "--remote=$dest" "--ssh=$work/record-ssh" --quit-after=3 >/dev/null 2>"$work/dash.err"; rc=$?
  check "destination $(printf %q "$dest"): usage error (status $rc)" [ "$rc" = 2 ]
done
check "and no ssh was started" [ ! -e "$work/ssh-started" -a ! -e "$work/proxied" ]
"$HEVIK" --remote=k6box --simulate >/dev/null 2>&1; rc=$?
check "--remote with --simulate: usage error (status $rc)" [ "$rc" = 2 ]
finish
