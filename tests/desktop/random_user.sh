#!/usr/bin/env bash
# Runs the randomised user test on a real X server: the screen checks first
# without a window manager, then everything with openbox.
source "$(dirname "$0")/lib.sh"
start_x
QT_QPA_PLATFORM=xcb "$2" theScreenShowsWhatTheDialogPaints theScreenShowsWhatTheDialogPaintsAroundModalBoxes; rc=$?
check "without a window manager, the screen shows what the dialog paints (status $rc)" [ "$rc" = 0 ]
start_wm
QT_QPA_PLATFORM=xcb "$2"; rc=$?
check "the randomised user test passes on X11 with openbox (status $rc)" [ "$rc" = 0 ]
finish
