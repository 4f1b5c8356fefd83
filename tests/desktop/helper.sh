#!/usr/bin/env bash
# The port right lives in the helper, never in the window: the program on the
# helper path (a fake helper that logs port traffic instead of touching ports),
# started by nobody holding cap_sys_rawio (as a setcap on the program would
# give it), gives up everything and says so; the programs it starts (a session-bus
# launcher, the help opener) hold nothing; a killed helper makes the readings
# stale until a new one serves; a missing helper is refused, and so is one
# that finds the chip taken. No start here can reach the real ports.
source "$(dirname "$0")/lib.sh"
FAKE=${2:?usage: $0 path/to/Hevik path/to/hevik-ports-fake}
start_x

# Roots that show no driver and free ports, so a plain start takes the ports.
mkdir -p "$work/sys"
printf '0000-0cf7 : PCI Bus 0000:00\n  0060-0060 : keyboard\n' >"$work/ioports"
export HEVIK_SYSFS_ROOT=$work/sys HEVIK_IOPORTS=$work/ioports

nobody_run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
chmod 755 "$work" "$work/sys"; chmod 644 "$work/ioports"
mkdir -m 700 "$work/nobody" "$work/rec"; chown 65534:65534 "$work/nobody" "$work/rec"

# Programs the window may start, first in PATH: each records what it holds.
mkdir -p -m 755 "$work/bin"
for name in dbus-launch xdg-open; do
  cat >"$work/bin/$name" <<SH
#!/bin/sh
env >"$work/rec/$name.env"
grep -E '^(CapInh|CapPrm|CapEff|CapAmb|NoNewPrivs):' /proc/self/status >"$work/rec/$name.status"
exit 0
SH
  chmod +x "$work/bin/$name"
done

caption_is() {  # caption_is WINDOW stale|fresh
  case "$(caption "$1")" in *"(stale)") [ "$2" = stale ] ;; "") false ;; *) [ "$2" = fresh ] ;; esac
}
# The log's rows (one per committed sample, its last field the stale mark).
log=$work/rec/helper.csv
rows() { awk 'END {print (NR > 1 ? NR - 1 : 0)}' "$log" 2>/dev/null || echo 0; }
first_stale_after() { awk -F, -v n="$1" 'NR - 1 > n && $NF == 1 {print NR - 1; exit}' "$log"; }  # first_stale_after ROWS

cp "$FAKE" "$work/hevik-ports-fake"; chmod 755 "$work/hevik-ports-fake"; FAKE=$work/hevik-ports-fake
env -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH" HEVIK_PORTS_HELPER="$FAKE" XDG_RUNTIME_DIR=$work/nobody \
  "${nobody_run[@]}" --bounding-set=-all,+sys_rawio --inh-caps=+sys_rawio --ambient-caps=+sys_rawio \
  "$HEVIK" --quit-after=600 --log="$log" >"$work/gui.out" 2>"$work/gui.err" &
g=$!; pids+=($g)
w=$(window_of $g) || { echo "no window on the helper path"; cat "$work/gui.err"; exit 1; }
status() { grep -E "^$2:" /proc/$1/status | awk '{print $2}'; }
for f in CapInh CapPrm CapEff CapAmb; do
  check "the window holds no capability: $f is $(status $g $f)" [ "$(status $g $f)" = 0000000000000000 ]
done
check "and has no_new_privs set" [ "$(status $g NoNewPrivs)" = 1 ]
check "it says once that it was started with capabilities" [ "$(grep -c 'started with capabilities' "$work/gui.err")" = 1 ]
helper_of() {  # the child of $1 that runs the fake helper
  for c in $(pgrep -P "$1"); do
    [ "$(readlink -f /proc/$c/exe 2>/dev/null)" = "$(readlink -f "$FAKE")" ] && { echo "$c"; return; }
  done
}
helper=$(helper_of $g)
check "a helper serves it" [ -n "$helper" ]
check "the helper is locked down (seccomp strict)" [ "$(status "$helper" Seccomp)" = 1 ]
check "and holds no capability after its set-up" [ "$(status "$helper" CapPrm)" = 0000000000000000 ]
check "the window's caption is the plain one" wait_until 20 caption_is "$w" fresh || echo "# caption: $(caption "$w")"

check "F1 ran the help opener" press_until "$w" F1 test -s "$work/rec/xdg-open.status"
check "the help opener holds no capability" bash -c "! grep -E '^Cap(Inh|Prm|Eff|Amb):' '$work/rec/xdg-open.status' | grep -vq '0000000000000000'"
check "and inherits no_new_privs" grep -q 'NoNewPrivs:.1' "$work/rec/xdg-open.status"
check "but not the window's choice of event loop" bash -c "! grep -q '^QT_NO_GLIB=' '$work/rec/xdg-open.env'"
if [ -s "$work/rec/dbus-launch.status" ]; then
  check "the session-bus launcher holds no capability" bash -c "! grep -E '^Cap' '$work/rec/dbus-launch.status' | grep -vq '0000000000000000'"
  check "nor the window's choice of event loop" bash -c "! grep -q '^QT_NO_GLIB=' '$work/rec/dbus-launch.env'"
fi

# Within two ticks is judged in the log's rows, which count ticks whatever
# the machine's load; the caption, drawn by the same tick, is given seconds.
has_rows() { [ "$(rows)" -ge "$1" ]; }
wait_until 30 has_rows 1
before=$(rows)
kill -KILL "$helper"
check "a killed helper turns the caption stale (within 30 s)" wait_until 30 caption_is "$w" stale || {
  echo "# caption: $(caption "$w")"; grep -v '^\(in\|out\) ' "$work/gui.err" | sed 's/^/#   /'; }
stale_at=$(first_stale_after "$before")
check "the log marks the readings stale within two ticks of the kill (row ${stale_at:-none}, $before rows before it)" \
  [ "${stale_at:-0}" -ge 1 -a "${stale_at:-0}" -le $((before + 2)) ]
check "and says so on stderr" grep -q "cannot read the port helper" "$work/gui.err"
check "a new helper serves fresh readings (within 30 s)" wait_until 30 caption_is "$w" fresh || echo "# caption: $(caption "$w")"
check "and the end of staleness is said too" grep -q "the port helper reads again" "$work/gui.err"
again=$(helper_of $g)
check "the new helper is another process" [ -n "$again" -a "$again" != "$helper" ]

kill $g; wait $g 2>/dev/null

# A helper that is not there is refused.
XDG_RUNTIME_DIR=$work/nobody HEVIK_PORTS_HELPER=$work/no-such-helper "${nobody_run[@]}" --bounding-set=-all --inh-caps=-all "$HEVIK" \
  >/dev/null 2>"$work/missing.err" &
r=$!; pids+=($r)
box=$(dismiss_box $r)
wait $r; rc=$?
check "a missing helper is refused with status 3 (was $rc)" [ "$rc" = 3 ]
check "saying that the helper is missing" grep -q "no-such-helper is missing" "$work/missing.err" || cat "$work/missing.err"

# A helper that never says hello keeps the start no longer than --quit-after
# (1 s, where the hello's own wait is 2 s), and no box is kept up after it.
printf '#!/bin/sh\nexec sleep 30\n' >"$work/silent-helper"; chmod 755 "$work/silent-helper"
t0=$(date +%s%N)
XDG_RUNTIME_DIR=$work/nobody HEVIK_PORTS_HELPER=$work/silent-helper "${nobody_run[@]}" --bounding-set=-all \
  --inh-caps=-all timeout 60 "$HEVIK" --quit-after=1 </dev/null >/dev/null 2>"$work/silent.err"; rc=$?
took=$((($(date +%s%N) - t0) / 1000000))
check "a silent helper is refused with status 3 (was $rc)" [ "$rc" = 3 ]
check "at --quit-after's end (1 s), not after the hello's 2 s wait (took $took ms)" [ "$took" -lt 1900 ]
check "saying that it did not say it was ready" grep -q "did not say it was ready within" "$work/silent.err" ||
  cat "$work/silent.err"

# A helper that finds the chip taken (its stand-in says only that hello) is
# refused with status 3, in the window's words for it.
while IFS='|' read -r name hello says; do
  printf '#!/bin/sh\nprintf '"'%s'"' >&0\n' "$hello" >"$work/$name"; chmod 755 "$work/$name"
  XDG_RUNTIME_DIR=$work/nobody HEVIK_PORTS_HELPER=$work/$name "${nobody_run[@]}" --bounding-set=-all --inh-caps=-all \
    "$HEVIK" </dev/null >/dev/null 2>"$work/$name.err" &
  r=$!; pids+=($r)
  dismiss_box $r >/dev/null
  wait $r; rc=$?
  check "$name: refused with status 3 (was $rc)" [ "$rc" = 3 ]
  check "$name: saying that $says" grep -q "$says" "$work/$name.err" || cat "$work/$name.err"
done <<'ROWS'
driver-loaded|Em\000\000\000\000|the kernel's sis5595 driver is loaded and owns the chip
another-helper|Ek\322\004\000\000|another port helper (pid 1234) is reading the chip
ROWS
finish
