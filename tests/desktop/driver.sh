#!/usr/bin/env bash
# The chip read through the kernel's sis5595 driver, end to end: a fixture
# tree written from chosen registers by the driver's formulas, given
# directly and found by the automatic choice through fake sysfs and
# /proc/ioports roots; another driver's claim refuses. No start here can
# reach the real ports: every start either reads a fixture or runs as
# nobody without capabilities.
source "$(dirname "$0")/lib.sh"
start_x

# write_chip (lib.sh) writes registers 125, 206, 186, 188 on the voltages and
# s = 100 on the temperature. The driver's own millidegrees (135120) would
# show 135.12; the conversion of the recovered count gives 135.10.
expect_readings() {  # expect_readings FILE WHAT
  local ok=1
  for line in "Vcore +2[.]00 V" "Vio +3[.]30 V" "5Volt +4[.]99 V" "12Volt +12[.]03 V" "Chip Temp +135[.]10 deg"; do
    grep -qE "^  $line\$" "$1" || ok=0
  done
  check "$2 prints the readings of the chosen registers" [ "$ok" = 1 ]
}

write_chip "$work/attrs"
"$HEVIK" --hwmon="$work/attrs" --quit-after=3 --screenshot="$work/direct.png" >"$work/direct.out" 2>"$work/direct.err"; rc=$?
check "--hwmon=DIR runs and ends with 0 (was $rc)" [ "$rc" = 0 ]
expect_readings "$work/direct.out" "--hwmon=DIR"
check "it leaves a screenshot" [ -s "$work/direct.png" ]

# A fake sysfs with the driver's hwmon device, beside another chip.
mkdir -p "$work/sys/class/hwmon/hwmon0" "$work/sys/module/sis5595"
echo acpitz >"$work/sys/class/hwmon/hwmon0/name"
write_chip "$work/sys/class/hwmon/hwmon3/device"
printf '0000-0cf7 : PCI Bus 0000:00\n  0290-0297 : sis5595\n' >"$work/ioports.real"
printf '0000-0000 : PCI Bus 0000:00\n  0000-0000 : sis5595\n' >"$work/ioports.zero"
for view in real zero; do
  HEVIK_SYSFS_ROOT=$work/sys HEVIK_IOPORTS=$work/ioports.$view "$HEVIK" --quit-after=3 --screenshot="$work/auto.png" \
    >"$work/auto.$view.out" 2>"$work/auto.$view.err"; rc=$?
  check "with the driver present and a $view ioports listing, a plain start runs (status $rc)" [ "$rc" = 0 ]
  check "and says that it reads through the driver" grep -q "through the sis5595 kernel driver" "$work/auto.$view.err"
  expect_readings "$work/auto.$view.out" "the automatic driver path ($view listing)"
done

# Another driver's claim of the ports refuses, with a message box.
nobody_run=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all)
mkdir -m 755 "$work/empty-sys"
printf '0000-0cf7 : PCI Bus 0000:00\n  0290-0297 : it87\n' >"$work/ioports.it87"
chmod 755 "$work"; chmod 644 "$work/ioports.it87"
mkdir -m 700 "$work/nobody"; chown 65534:65534 "$work/nobody"
XDG_RUNTIME_DIR=$work/nobody HEVIK_SYSFS_ROOT=$work/empty-sys HEVIK_IOPORTS=$work/ioports.it87 \
  "${nobody_run[@]}" "$HEVIK" >/dev/null 2>"$work/it87.err" &
r=$!; pids+=($r)
box=$(dismiss_box $r)
wait $r; rc=$?
check "another driver's claim is refused with status 3 (was $rc)" [ "$rc" = 3 ]
check "naming the driver" grep -q '"it87"' "$work/it87.err"
check "in a message box" [ -n "$box" ]

"$HEVIK" --hwmon="$work/nowhere" >/dev/null 2>"$work/nowhere.err" &
r=$!; pids+=($r)
box=$(dismiss_box $r)
wait $r; rc=$?
check "a directory without the driver's files is refused with status 3 (was $rc)" [ "$rc" = 3 ]
check "naming the missing file" grep -q "in0_input" "$work/nowhere.err"

# With --quit-after, the refusal's box ends with the run's time: an
# unattended start never waits for someone to press OK.
t0=$SECONDS
timeout 60 "$HEVIK" --hwmon="$work/nowhere" --quit-after=2 >/dev/null 2>"$work/timed.err"; rc=$?
check "a refused start with --quit-after ends by itself with status 3 (was $rc, after $((SECONDS - t0)) s)" [ "$rc" = 3 ]

"$HEVIK" --hwmon --simulate >/dev/null 2>"$work/both.err"; rc=$?
check "--hwmon with --simulate is a usage error (status $rc)" [ "$rc" = 2 ]
finish
