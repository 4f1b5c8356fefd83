#!/usr/bin/env bash
# The i386 build on the CPU of the chip's own boards: Hevik run under
# qemu-i386 emulating a Pentium II (MMX and CMOV, no SSE: an SSE or SSE2
# instruction anywhere it runs, in Qt included, ends it with SIGILL; QEMU's
# pentium3 would not trap SSE2) reads a fixed attribute folder of the
# sis5595 driver on Xvfb for a few seconds. It must end with status 0, print
# the five readings of the folder's registers, and leave a screenshot equal
# pixel for pixel to that of an amd64 build with the same Qt major (SSE2
# arithmetic there, x87 here), apart from the elapsed time and the edit's
# blinking caret. A reference build with the other Qt major (6) may be given
# too: Qt 5 and Qt 6 rasterise glyphs apart, so its differing pixels are
# reported, not checked.
# usage: pentium2.sh I386_HEVIK AMD64_HEVIK_SAME_QT [AMD64_HEVIK_QT6]
source "$(dirname "$0")/lib.sh"
REFERENCE=${2:?usage: $0 I386_HEVIK AMD64_HEVIK_SAME_QT [AMD64_HEVIK_QT6]}
QT6=${3:-}
command -v qemu-i386 >/dev/null || { echo "needs qemu-i386 (apt-get install qemu-user)"; exit 1; }
[ -x "$REFERENCE" ] || { echo "no amd64 reference build at $REFERENCE: build it first (scripts/build.sh DIR -DHEVIK_QT=5)"; exit 1; }
start_x

# Registers 125, 206, 186, 188 and s = 100, written as the driver does.
attrs=$work/attrs
mkdir -p "$attrs"
mv=(2000 3296 2976 3008)
for c in 0 1 2 3; do echo "${mv[$c]}" >"$attrs/in${c}_input"; done
echo $((830 * 100 + 52120)) >"$attrs/temp1_input"
echo sis5595 >"$attrs/name"

shot() {  # shot NAME COMMAND...: a 4 s run of the folder; its status in rc
  local name=$1; shift
  HEVIK_STATS=$work/$name.json "$@" --hwmon="$attrs" --quit-after=4 --screenshot="$work/$name.png" \
    >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
}
samples() { sed -E 's/.*"timer1_ticks": ([0-9]+).*/\1/' "$work/$1.json" 2>/dev/null; }
# The last sample and the end of a run fall due at the same moment, so a run
# holds one sample more or less than another: the reference is run again,
# up to five times, until its chart holds as many samples as the emulated one's.
shot_like_p2() {  # shot_like_p2 NAME HEVIK
  for _ in 1 2 3 4 5; do
    shot "$1" "$2"
    [ "$rc" = 0 ] && [ "$(samples "$1")" = "$(samples p2)" ] && return
  done
}
shot p2 qemu-i386 -cpu pentium2 -L / "$HEVIK"
check "the i386 build runs on a Pentium II and ends with 0 (was $rc)" [ "$rc" = 0 ] || cat "$work/p2.err"
ok=1
for line in "Vcore +2[.]00 V" "Vio +3[.]30 V" "5Volt +4[.]99 V" "12Volt +12[.]03 V" "Chip Temp +135[.]10 deg"; do
  grep -qE "^  $line\$" "$work/p2.out" || ok=0
done
check "it prints the five readings of the folder" [ "$ok" = 1 ] || cat "$work/p2.out"

# The elapsed time (its seconds depend on the run's pace) and the caret of
# the interval field (its blink phase) are masked on every screenshot.
masked() { convert "$work/$1.png" -fill black -draw "rectangle 250,8 400,30" -draw "rectangle 148,4 174,24" "$work/$1.masked.png"; }
differing() { compare -metric AE "$work/$1.masked.png" "$work/$2.masked.png" null: 2>&1; }
shot_like_p2 same "$REFERENCE"
check "the amd64 reference ran (status $rc) with as many samples ($(samples same) and $(samples p2))" \
  test "$rc" = 0 -a "$(samples same)" = "$(samples p2)"
masked p2; masked same
d=$(differing p2 same)
check "the screenshot equals the amd64 build's with the same Qt pixel for pixel ($d differ)" [ "$d" = 0 ]
if [ -n "$QT6" ]; then
  shot_like_p2 qt6 "$QT6"
  masked qt6
  echo "# beside the amd64 Qt 6 build: $(differing p2 qt6) pixels differ (the amd64 Qt 5 build: $(differing same qt6))"
fi
finish
