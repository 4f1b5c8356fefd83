#!/usr/bin/env bash
# Runs the randomised user test on a real X server: the screen checks first
# without a window manager, then everything with openbox.
source "$(dirname "$0")/lib.sh"
# Where a screen check that fails leaves the pictures it compared.
export HEVIK_FAILURE_PICTURES=${HEVIK_FAILURE_PICTURES:-$PWD}
start_x
QT_QPA_PLATFORM=xcb "$2" theScreenShowsWhatTheDialogPaints theScreenShowsWhatTheDialogPaintsAroundModalBoxes; rc=$?
check "without a window manager, the screen shows what the dialog paints (status $rc)" [ "$rc" = 0 ]
start_wm
QT_QPA_PLATFORM=xcb "$2"; rc=$?
check "the randomised user test passes on X11 with openbox (status $rc)" [ "$rc" = 0 ]
[ "$failures" = 0 ] || echo "# a screen check's pictures, if one failed: $HEVIK_FAILURE_PICTURES/shown.png and painted.png"
finish
