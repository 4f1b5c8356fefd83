#!/usr/bin/env bash
# On a scaled screen the window is the unscaled one scaled: its size, and
# what the X server shows of the chart, the five panels and the elapsed time,
# which the program draws at one pixel per logical pixel. At a whole scale
# each pixel is a block of the scale's size, exactly; at a fraction the
# picture is smooth and close to the unscaled one resized. Both ways of
# showing them are judged: the direct one (the pictures put on X child
# windows, on a 24-bit screen) and Qt's paint pass, which the program takes
# wherever the screen's pixels are not laid out as its own (a 16-bit screen).
# The scales come as QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS and Xft.dpi
# (how GNOME on Xorg at 200 % and Plasma on X11 set it).
# usage: scaled.sh HEVIK [DIR]   (DIR: keep the pictures taken there)
source "$(dirname "$0")/lib.sh"
keep=${2:-}
[ -z "$keep" ] || mkdir -p "$keep"
write_chip "$work/chip"
start_x 24; direct=$DISPLAY
start_x 16; painted=$DISPLAY

# shot NAME DISPLAY [VAR=VALUE...]: starts Hevik on DISPLAY with the fake
# chip's steady readings and the environment given, types a 9 ms interval
# (the chart then fills with flat traces at once; the period follows an
# edit that keeps the field's length) and waits for the picture
# to hold still. Leaves what the X server shows of the window in NAME.png,
# its size in NAME.size and its child windows ("W H X Y" each) in NAME.kids.
# With closing=SECONDS the window closes by itself after that long and leaves
# Qt's own picture of it (--screenshot) in NAME.grab.png.
closing=""
shot() {
  local name=$1 f=$work/$1 args=(--quit-after=200); shift
  export DISPLAY=$1; shift
  [ -z "$closing" ] || args=(--quit-after="$closing" --screenshot="$f.grab.png")
  env "$@" "$HEVIK" --hwmon="$work/chip" "${args[@]}" >"$f.out" 2>&1 &
  local h=$! w
  pids+=($h)
  w=$(window_of "$h") || { failed "$name: no window came" "$f.out"; return 1; }
  # The dialog draws its first pictures just after it is mapped.
  wait_until 30 grab "$w" "$f.first" || { failed "$name: the window could not be pictured"; return 1; }
  sleep 1; grab "$w" "$f.first"
  xdotool windowfocus --sync "$w" 2>/dev/null
  xdotool key ctrl+a; xdotool type --delay 50 9; xdotool key ctrl+a; xdotool type --delay 50 9
  # Still: the lower part of the window (the elapsed time and the caret lie
  # above it) the same in three pictures 0.7 s apart, and not as it was
  # before the interval was typed.
  local still=0 tries=0
  grab "$w" "$f.last"
  while ((still < 2 && tries < 120)); do
    sleep 0.7; tries=$((tries + 1))
    kill -0 "$h" 2>/dev/null || { failed "$name: Hevik ended before its picture settled" "$f.out"; return 1; }
    grab "$w" "$f.now" || continue
    if same_lower "$f.now" "$f.last" && ! same_lower "$f.now" "$f.first"; then still=$((still + 1)); else still=0; fi
    mv "$f.now.png" "$f.last.png"
  done
  ((still == 2)) || { failed "$name: the picture did not settle after the interval was typed"; return 1; }
  mv "$f.last.png" "$f.png"
  xwininfo -id "$w" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}' >"$f.size"
  xwininfo -children -id "$w" | sed -nE 's/.*\(\) +([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4/p' >"$f.kids"
  if [ -n "$closing" ]; then
    wait "$h"; local rc=$?
    [ "$rc" = 0 ] && [ -s "$f.grab.png" ] || { failed "$name: closing, Hevik exited with $rc or left no picture" "$f.out"; return 1; }
  else
    kill "$h" 2>/dev/null; wait "$h" 2>/dev/null
  fi
  [ -z "$keep" ] || cp "$f.png" "$keep/$name.png"
}
failed() {  # failed WHAT [OUTPUT]: a failure of its own, with what the program said
  echo "FAIL - $1"; failures=$((failures + 1))
  [ -z "${2:-}" ] || sed 's/^/#   /' "$2"
}
grab() {  # grab WINDOW BASE: the X server's picture of WINDOW as BASE.png
  xwd -silent -id "$1" >"$2.xwd" 2>/dev/null && convert "xwd:$2.xwd" "png:$2.png" 2>/dev/null
}
same_lower() {  # same_lower A B: the same pixels from a third of the height down
  local h; h=$(identify -format %h "$1.png")
  [ "$(convert "$1.png" -crop "x$((h * 2 / 3))+0+$((h / 3))" +repage \( "$2.png" -crop "x$((h * 2 / 3))+0+$((h / 3))" +repage \) \
    -compose difference -composite -format '%[fx:maxima]' info:)" = 0 ]
}

# scaled S W H X Y: the device pixels "W H X Y" of the window covers at scale S,
# its edges rounded, as "W H X Y".
scaled() { awk -v s="$1" -v w="$2" -v h="$3" -v x="$4" -v y="$5" 'function r(v) {return int(v * s + 0.5)}
  BEGIN {print r(x + w) - r(x), r(y + h) - r(y), r(x), r(y)}'; }

# The areas the program draws itself, in the unscaled window: the chart (the
# largest child window), the elapsed time (the topmost; its left third, which
# holds "経過時間" and no digits, since the time goes on) and the panels.
# regions REF: "NAME W H X Y" each.
regions() {
  awk '{print $1 * $2, $0}' "$1.kids" | sort -n | awk '
    {n++; w[n] = $2; h[n] = $3; x[n] = $4; y[n] = $5}
    END {
      top = 1; for (i = 1; i <= n; i++) if (y[i] < y[top]) top = i
      for (i = 1; i <= n; i++)
        if (i == n) print "chart", w[i], h[i], x[i], y[i]
        else if (i == top) print "elapsed-time", int(w[i] / 3), h[i], x[i], y[i]
        else print "panel-at-" x[i] "," y[i], w[i], h[i], x[i], y[i]
    }'
}

# The difference of one area: at a whole scale the number of pixels that are
# not the unscaled one's as an S-by-S block; at a fraction the root mean
# square difference from the unscaled area resized (0 to 1).
# area_difference REF SHOT S FUZZ W H X Y (FUZZ: the colour distance below
# which pixels count as the same, as ImageMagick's -fuzz takes it)
area_difference() {
  local ref=$1 shot=$2 s=$3 fuzz=$4 dw dh dx dy
  shift 4
  read -r dw dh dx dy <<<"$(scaled "$s" "$1" "$2" "$3" "$4")"
  convert "$ref.png" -crop "$1x$2+$3+$4" +repage "$work/a.png"
  convert "$shot.png" -crop "${dw}x$dh+$dx+$dy" +repage "$work/b.png"
  if awk -v s="$s" 'BEGIN {exit !(s == int(s))}'; then
    convert "$work/a.png" -scale "${dw}x$dh!" "$work/a.png"
    compare -fuzz "$fuzz" -metric AE "$work/a.png" "$work/b.png" null: 2>&1
  else
    convert "$work/a.png" -resize "${dw}x$dh!" "$work/a.png"
    compare -metric RMSE "$work/a.png" "$work/b.png" null: 2>&1 | sed -E 's/.*\((.*)\)/\1/'
  fi
}

# judge NAME S direct|painted: the window of shot NAME is the unscaled one
# of its path at scale S, in the areas of the unscaled direct window's child
# windows; on the direct path its child windows lie on those areas scaled.
# A 16-bit screen rounds the elapsed time's glyphs, blended onto it, by a
# step of its own when they are scaled: on Qt's paint path pixels count as
# the same within one step of that screen's colours.
judge() {
  local name=$1 s=$2 path=$3 ref=${3}1 fuzz=0 rw rh w h
  [ "$path" = painted ] && fuzz=4%
  read -r rw rh <"$work/$ref.size"
  read -r w h <"$work/$name.size"
  check "$name: the window is ${rw}x$rh scaled by $s (it is ${w}x$h)" \
    [ "$(scaled "$s" "$rw" "$rh" 0 0 | cut -d' ' -f1,2)" = "$w $h" ]
  if [ "$path" = direct ]; then
    local want got
    want=$(while read -r a b c d; do scaled "$s" "$a" "$b" "$c" "$d"; done <"$work/direct1.kids" | geometries)
    got=$(geometries <"$work/$name.kids")
    check "$name: the chart's, panels' and elapsed time's X windows lie on their areas scaled (want $want; have $got)" \
      [ "$want" = "$got" ]
  fi
  local area aw ah ax ay d
  while read -r area aw ah ax ay; do
    d=$(area_difference "$work/$ref" "$work/$name" "$s" "$fuzz" "$aw" "$ah" "$ax" "$ay")
    if awk -v s="$s" 'BEGIN {exit !(s == int(s))}'; then
      check "$name: the $area is the unscaled one in ${s}x$s blocks ($d pixels differ)" [ "$d" = 0 ]
    else
      check "$name: the $area is the unscaled one smoothly resized (RMSE $d, at most $bound)" \
        awk -v d="$d" -v b="$bound" 'BEGIN {exit !(d ~ /^[0-9.]+(e-?[0-9]+)?$/ && d + 0 <= b)}'
    fi
  done < <(regions "$work/direct1")
}
geometries() { awk '{print $1 "x" $2 "+" $3 "+" $4}' | sort | tr '\n' ' '; }
bound=0.05

qt5=""
ldd "$HEVIK" | grep -q 'libQt5Gui' && qt5=yes

shot direct1 "$direct" || exit 1
shot painted1 "$painted" || exit 1
check "the unscaled window has its seven directly put areas (has $(wc -l <"$work/direct1.kids"))" \
  [ "$(wc -l <"$work/direct1.kids")" = 7 ]
check "on the 16-bit screen the window is painted through Qt, with no X windows of its own" \
  [ ! -s "$work/painted1.kids" ]

for s in 2 1.5 1.25; do
  shot "direct$s" "$direct" QT_SCALE_FACTOR=$s && judge "direct$s" "$s" direct
  shot "painted$s" "$painted" QT_SCALE_FACTOR=$s && judge "painted$s" "$s" painted
done
shot screens2 "$direct" QT_SCREEN_SCALE_FACTORS=2 && judge screens2 2 direct

# The two paths agree pixel for pixel where both can serve: Qt's own
# picture of the window (its paint pass, as --screenshot saves it when the
# window closes) is what the X server shows of the directly put areas.
closing=25 shot agree "$direct" QT_SCALE_FACTOR=1.5 && {
  while read -r area aw ah ax ay; do
    read -r dw dh dx dy <<<"$(scaled 1.5 "$aw" "$ah" "$ax" "$ay")"
    convert "$work/agree.png" -crop "${dw}x$dh+$dx+$dy" +repage "$work/a.png"
    convert "$work/agree.grab.png" -crop "${dw}x$dh+$dx+$dy" +repage "$work/b.png"
    d=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
    check "at 1.5 the $area that the X server shows is Qt's own paint of it ($d pixels differ)" [ "$d" = 0 ]
  done < <(regions "$work/direct1")
}

# Xft.dpi last: it stays in the server's resources.
echo "Xft.dpi: 192" | DISPLAY=$direct xrdb -merge
if [ -z "$qt5" ]; then
  shot xftdpi "$direct" && judge xftdpi 2 direct
else
  # Qt 5 scales for Xft.dpi only when asked to (it would take a monitor's
  # own size for its dots per inch otherwise): the window stays unscaled, and
  # whole, unless the user asks.
  shot xftdpi "$direct" && judge xftdpi 1 direct
  shot xftdpi-asked "$direct" QT_AUTO_SCREEN_SCALE_FACTOR=1 && judge xftdpi-asked 2 direct
fi
finish
