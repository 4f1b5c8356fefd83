#!/usr/bin/env bash
# Numbers keep their decimal point under a locale with a decimal comma: the
# time base as the X server shows it, and the readings printed at the end.
source "$(dirname "$0")/lib.sh"

comma=de_DE.UTF-8
if ! locale -a | grep -qix 'de_DE.utf8'; then
  echo "FAIL - the locale $comma is not generated (locales: add it to /etc/locale.gen, run locale-gen)"
  exit 1
fi
start_x

# The time base under the plot (clear of the tick labels, which follow the
# temperature's range), cropped from what the X server shows of the window
# once it shows one; printed readings go to $work/LOCALE.out.
crop_time_base() {  # crop_time_base WINDOW FILE: succeeds once the crop holds text
  xwd -silent -id "$1" 2>/dev/null | convert xwd:- -crop 200x14+170+214 +repage "$2" 2>/dev/null || return 1
  [ "$(convert "$2" -threshold 50% -negate -format "%[fx:int(mean*w*h)]" info: 2>/dev/null)" -gt 20 ]
}
time_base_of() {  # time_base_of LOCALE
  env -u LC_ALL LANG="$1" "$HEVIK" --simulate --quit-after=6 --screenshot="$work/$1.png" >"$work/$1.out" 2>"$work/$1.err" &
  local pid=$! w
  w=$(window_of "$pid") || { echo "# no window under $1"; return 1; }
  wait_until 5 crop_time_base "$w" "$work/$1.time.png" || echo "# no time base shown under $1"
  wait "$pid"
}

for locale in C.UTF-8 "$comma"; do
  time_base_of "$locale"; rc=$?
  check "under $locale it runs and ends by itself (status $rc)" [ "$rc" = 0 ]
done
check "under $comma the readings keep their point: $(grep Vcore "$work/$comma.out")" \
  grep -Eq '^  Vcore +[0-9]+\.[0-9]{2} V$' "$work/$comma.out"
check "and no reading has a comma" bash -c "! grep -q ',' '$work/$comma.out'"
ink=$(convert "$work/$comma.time.png" -threshold 50% -negate -format "%[fx:int(mean*w*h)]" info: 2>/dev/null)
check "the X server shows a time base ($ink dark pixels)" [ "${ink:-0}" -gt 20 ]
differ=$(compare -metric AE "$work/C.UTF-8.time.png" "$work/$comma.time.png" null: 2>&1)
check "and it is drawn as under C.UTF-8, \"10.0sec/div\" ($differ pixels differ)" [ "$differ" = 0 ]
finish
