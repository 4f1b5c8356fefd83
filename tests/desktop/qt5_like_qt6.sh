#!/usr/bin/env bash
# The Qt 5 build looks as the Qt 6 build does: both read one fixed attribute
# folder of the sis5595 driver on Xvfb for a few seconds, and their windows
# must agree pixel for pixel, apart from the elapsed time and the edit's
# blinking caret, in what they painted and in what the X server shows. Qt 5
# and Qt 6 measure and hint fonts apart; the font mapping evens that out
# (platform/FaceMetrics.h), and this keeps it so.
# usage: qt5_like_qt6.sh QT5_HEVIK QT6_HEVIK
source "$(dirname "$0")/lib.sh"
QT6=${2:?usage: $0 QT5_HEVIK QT6_HEVIK}
[ -x "$QT6" ] || { echo "no Qt 6 build at $QT6: build it first (scripts/build.sh DIR)"; exit 1; }
start_x
source "$(dirname "$0")/pictures.sh"

qt5_cmd=("$HEVIK") qt6_cmd=("$QT6")
matched_pictures qt5 qt6
check "the Qt 5 build ran and the X server shows what it painted ($first_shown)" [ "$first_ok" = 0 ]
check "the Qt 6 build ran with as many samples ($(shown qt6); Qt 5's $(samples qt5))" settled qt6 "$(samples qt5)"
d=$(differing "$work/qt5.png" "$work/qt6.png")
check "the Qt 5 build's screenshot equals the Qt 6 build's pixel for pixel ($d differ)" [ "$d" = 0 ]
d=$(differing "$work/qt5.xwd.png" "$work/qt6.xwd.png")
check "the X server shows the Qt 5 build's window as the Qt 6 build's ($d pixels differ)" [ "$d" = 0 ]
[ "$failures" = 0 ] || { mkdir -p /tmp/hevik-qt5-like-qt6 && cp "$work"/*.png /tmp/hevik-qt5-like-qt6/ && echo "# pictures kept in /tmp/hevik-qt5-like-qt6"; }
finish
