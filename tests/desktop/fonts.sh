#!/usr/bin/env bash
# The Japanese fonts as the user has them. Under a Japanese locale
# fontconfig names IPAGothic by its Japanese name, and the program must not
# say it is missing. Without the IPA fonts (tests/fonts/without-ipa.conf
# hides them; another Japanese face must be installed, such as Debian's
# fonts-noto-cjk) it says they are missing, and its window, as the X server
# shows it, keeps its size.
# usage: fonts.sh HEVIK
source "$(dirname "$0")/lib.sh"
start_x
without_ipa=$(cd "$(dirname "$0")/../fonts" && pwd)/without-ipa.conf

# run NAME ENV...: a 3 s run of the simulated chip with the environment
# given; its status in rc, its window's size in NAME.size.
run() {
  local name=$1; shift
  env "$@" "$HEVIK" --simulate --quit-after=3 >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$! w
  if w=$(window_of "$pid"); then
    xwd -silent -id "$w" >"$work/$name.xwd" 2>/dev/null
    identify -format '%wx%h' "xwd:$work/$name.xwd" >"$work/$name.size" 2>/dev/null
  fi
  wait "$pid"
  rc=$?
}

run ja -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG=ja_JP.UTF-8
check "under LANG=ja_JP.UTF-8 it ends with 0 (was $rc)" [ "$rc" = 0 ]
check "under LANG=ja_JP.UTF-8 it does not say an installed IPA face is missing ($(cat "$work/ja.err"))" \
  bash -c "! grep -q 'not installed' '$work/ja.err'"

others=$(FONTCONFIG_FILE=$without_ipa fc-list :lang=ja family)
check "another Japanese face than the IPA fonts is installed (Debian: fonts-noto-cjk)" [ -n "$others" ]
run other FONTCONFIG_FILE="$without_ipa"
check "without the IPA fonts it ends with 0 (was $rc)" [ "$rc" = 0 ]
check "without the IPA fonts it says which are missing ($(cat "$work/other.err"))" \
  grep -q 'IPAGothic, IPAPGothic is not installed' "$work/other.err"
check "without the IPA fonts the window is 480x254 as the X server shows it (was $(cat "$work/other.size" 2>/dev/null))" \
  [ "$(cat "$work/other.size" 2>/dev/null)" = 480x254 ]
finish
