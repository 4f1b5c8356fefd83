#!/usr/bin/env bash
# What a newcomer meets: options, no display, a missing font, and the run
# command in a terminal without a display.
source "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

"$HEVIK" --fast >"$work/out" 2>"$work/err"; rc=$?
check "an unknown option exits with 2 (was $rc)" [ "$rc" = 2 ]
check "and names the option, with the usage, on stderr" grep -q "unknown option: --fast" "$work/err"
check "stdout stays empty" [ ! -s "$work/out" ]
"$HEVIK" --help >"$work/out"; rc=$?
check "--help prints the usage and exits 0" bash -c "[ $rc = 0 ] && grep -q '^Usage: Hevik' '$work/out'"
check "--version prints the version" [ "$("$HEVIK" --version)" = "Hevik 1.0.0.1" ]

env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$HEVIK" --simulate 2>"$work/err"; rc=$?
check "without a display it exits with 1 (was $rc)" [ "$rc" = 1 ]
check "and says how to run it on a virtual display" grep -q "xvfb-run -a" "$work/err"

mkdir -p "$work/fonts"
cat >"$work/fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>$work/fonts/cache</cachedir></fontconfig>
CONF
FONTCONFIG_FILE=$work/fonts/fonts.conf QT_QPA_PLATFORM=offscreen "$HEVIK" --simulate --quit-after=1 2>"$work/err"; rc=$?
check "without the Japanese font it still runs (status $rc)" [ "$rc" = 0 ]
check "and says which font to install" grep -q "apt-get install fonts-ipafont-gothic" "$work/err"

env -u DISPLAY HEVIK_DEMO_SECONDS=4 bash "$root/scripts/run.sh" >"$work/run.out" 2>&1; rc=$?
check "the run command without a display finishes by itself (status $rc)" [ "$rc" = 0 ]
check "it says what happened" grep -q "virtual display" "$work/run.out"
check "it prints the readings" grep -q "Chip Temp" "$work/run.out"
shot=$root/build/hevik-screenshot.png
check "it leaves a screenshot" [ -s "$shot" ]
# Traces: dots in the colour of the 12 V channel (magenta) inside the chart.
magenta=$(convert "$shot" -crop 320x190+150+40 +repage -fill black +opaque "#FF00FF" -fill white -opaque "#FF00FF" \
  -format "%[fx:int(mean*w*h)]" info: 2>/dev/null)
check "the screenshot shows traces ($magenta magenta pixels)" [ "${magenta:-0}" -gt 10 ]
finish
