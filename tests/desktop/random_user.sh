#!/usr/bin/env bash
# Runs the randomised user test on a real X server (Xvfb with openbox).
source "$(dirname "$0")/lib.sh"
start_x
start_wm
QT_QPA_PLATFORM=xcb "$2"; rc=$?
check "the randomised user test passes on X11 (status $rc)" [ "$rc" = 0 ]
finish
