#!/usr/bin/env bash
# The window never runs privileged. A start as root on the simulated chip
# gives up every capability; a start on the real ports whose helper lacks the
# right is refused with a message that names the helper. The program is never
# started on the real ports with the right granted: the refused start runs as
# nobody with no capabilities.
source "$(dirname "$0")/lib.sh"
start_x

# The test ends the run; --quit-after only keeps a lost run from staying.
"$HEVIK" --simulate --quit-after=600 >/dev/null 2>&1 &
a=$!; pids+=($a)
window_of $a >/dev/null || echo "# no window came"
caps=$(grep -E '^Cap(Eff|Prm|Amb):' /proc/$a/status | awk '{print $2}' | sort -u)
check "as root with --simulate, no effective, permitted or ambient capability is left (${caps:-none read})" \
  [ "$caps" = "0000000000000000" ]
kill $a; wait $a 2>/dev/null

nobody_run=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all)
check "setpriv drops to an unprivileged user" [ "$("${nobody_run[@]}" id -u)" = 65534 ]
mkdir -m 700 "$work/nobody"; chown 65534:65534 "$work/nobody"
cp "$HEVIK" "$(dirname "$HEVIK")/hevik-ports" "$work/"; chmod 755 "$work" "$work/Hevik" "$work/hevik-ports"
XDG_RUNTIME_DIR=$work/nobody "${nobody_run[@]}" "$work/Hevik" >"$work/refused.out" 2>"$work/refused.err" &
r=$!; pids+=($r)
box=$(dismiss_box $r)
wait $r; rc=$?
check "the refused start ends with a non-zero status (was $rc)" [ "$rc" != 0 ]
# A kernel without port access at all (some virtual machines and sandboxes)
# refuses every process alike; elsewhere the helper lacks its right.
if grep -q "this kernel gives no program access to I/O ports" "$work/refused.err"; then
  check "on a kernel without port access it suggests the driver path" grep -q -- "--hwmon" "$work/refused.err"
else
  check "it says what failed" grep -q "hevik-ports was refused I/O ports 0x295-0x296" "$work/refused.err"
  check "and names the helper as the file to give the right to" \
    grep -qF "setcap cap_sys_rawio+ep $work/hevik-ports" "$work/refused.err"
fi
check "and the other ways to read the chip" grep -q -- "--simulate" "$work/refused.err"
check "a message box was shown" [ -n "$box" ]
finish
