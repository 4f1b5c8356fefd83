#!/usr/bin/env bash
# The i386 build on the CPU of the chip's own boards: Hevik run under
# qemu-i386 emulating a Pentium II (MMX and CMOV, no SSE: an SSE or SSE2
# instruction anywhere it runs, in Qt included, ends it with SIGILL; QEMU's
# pentium3 would not trap SSE2) reads a fixed attribute folder of the
# sis5595 driver on Xvfb for a few seconds. It must end with status 0, print
# the five readings of the folder's registers, and look pixel for pixel as
# the amd64 Qt 6 build does (Qt 5 and x87 arithmetic here, Qt 6 and SSE2
# there), apart from the elapsed time and the edit's blinking caret: both
# in what it painted and in what the X server shows of its window.
# usage: pentium2.sh I386_HEVIK AMD64_QT6_HEVIK
source "$(dirname "$0")/lib.sh"
QT6=${2:?usage: $0 I386_HEVIK AMD64_QT6_HEVIK}
command -v qemu-i386 >/dev/null || { echo "needs qemu-i386 (apt-get install qemu-user)"; exit 1; }
[ -x "$QT6" ] || { echo "no amd64 Qt 6 build at $QT6: build it first (scripts/build.sh DIR)"; exit 1; }
start_x
source "$(dirname "$0")/pictures.sh"

# The Pentium II run is made again (up to five times) until the X server's
# last view of it is what it painted; the reference until its chart holds as
# many samples (the pair again when it cannot).
p2_cmd=(qemu-i386 -cpu pentium2 -L / "$HEVIK") qt6_cmd=("$QT6")
matched_pictures p2 qt6
check "the i386 build runs on a Pentium II and ends with 0 (was $first_rc)" [ "$first_rc" = 0 ] || cat "$work/p2.err"
ok=1
for line in "Vcore +2[.]00 V" "Vio +3[.]30 V" "5Volt +4[.]99 V" "12Volt +12[.]03 V" "Chip Temp +135[.]10 deg"; do
  grep -qE "^  $line\$" "$work/p2.out" || ok=0
done
check "it prints the five readings of the folder" [ "$ok" = 1 ] || cat "$work/p2.out"
check "the X server shows what it painted ($first_shown)" [ "$first_ok" = 0 ]

check "the amd64 Qt 6 build ran with as many samples ($(shown qt6); the Pentium II's $(samples p2))" \
  settled qt6 "$(samples p2)"
d=$(differing "$work/p2.png" "$work/qt6.png")
check "the screenshot equals the amd64 Qt 6 build's pixel for pixel ($d differ)" [ "$d" = 0 ]
d=$(differing "$work/p2.xwd.png" "$work/qt6.xwd.png")
check "the X server shows the window as it shows the amd64 Qt 6 build's ($d pixels differ)" [ "$d" = 0 ]
[ "$failures" = 0 ] || { mkdir -p /tmp/hevik-pentium2 && cp "$work"/*.png /tmp/hevik-pentium2/ && echo "# pictures kept in /tmp/hevik-pentium2"; }
finish
