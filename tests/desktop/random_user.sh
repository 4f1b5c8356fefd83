#!/usr/bin/env bash
# Runs the randomised user test on a real X server (Xvfb with openbox), and
# its screen check again on a server without shared memory.
source "$(dirname "$0")/lib.sh"
start_x
start_wm
QT_QPA_PLATFORM=xcb "$2"; rc=$?
check "the randomised user test passes on X11 (status $rc)" [ "$rc" = 0 ]

# A server without shared memory (as a remote one is): pixels go by request.
start_x -extension MIT-SHM
start_wm
QT_QPA_PLATFORM=xcb "$2" theScreenShowsWhatTheDialogPaints; rc=$?
check "the screen shows what the dialog paints without MIT-SHM (status $rc)" [ "$rc" = 0 ]
finish
