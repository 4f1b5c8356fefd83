# Pictures of Hevik runs on a fixed attribute folder of the sis5595 driver,
# for comparing builds pixel for pixel: what the program painted
# (--screenshot) and what the X server shows of its window (xwd). Sourced
# by a desktop test after lib.sh, with the X server started.
attrs=$work/attrs
write_chip "$attrs"

# The elapsed time (its seconds depend on the run's pace) and the caret of
# the interval field (its blink phase) are masked on every picture.
masked() {  # masked FILE.png: writes FILE.masked.png
  convert "$1" -fill black -draw "rectangle 250,8 400,30" -draw "rectangle 148,4 174,24" "${1%.png}.masked.png"
}
# The number of pixels two masked pictures differ in (or compare's complaint).
differing() { compare -metric AE "${1%.png}.masked.png" "${2%.png}.masked.png" null: 2>&1; }
samples() { sed -E 's/.*"timer1_ticks": ([0-9]+).*/\1/' "$work/$1.json" 2>/dev/null; }

# picture NAME COMMAND...: a 4 s run of the folder, its status in rc; its
# screenshot in NAME.png and the X server's last view of its window before
# the end in NAME.xwd.png (taken every 0.2 s while it runs).
picture() {
  local name=$1; shift
  rm -f "$work/$name".*
  HEVIK_STATS=$work/$name.json "$@" --hwmon="$attrs" --quit-after=4 --screenshot="$work/$name.png" \
    >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$! w
  if w=$(window_of "$pid"); then
    while kill -0 "$pid" 2>/dev/null; do
      xwd -silent -id "$w" >"$work/$name.xwd.part" 2>/dev/null && mv "$work/$name.xwd.part" "$work/$name.xwd"
      sleep 0.2
    done
  fi
  wait "$pid"
  rc=$?
  [ -s "$work/$name.xwd" ] && convert "xwd:$work/$name.xwd" "$work/$name.xwd.png" 2>/dev/null
  [ -s "$work/$name.png" ] && masked "$work/$name.png"
  [ -s "$work/$name.xwd.png" ] && masked "$work/$name.xwd.png"
}

# Whether a run ended well with the X server showing what it painted: the
# last view before the end misses the last sample when that sample fell due
# with the end (so the run is made again).
settled() {  # settled NAME [SAMPLES]
  [ "$rc" = 0 ] && [ -s "$work/$1.xwd.png" ] && [ -s "$work/$1.png" ] &&
    [ "$(differing "$work/$1.png" "$work/$1.xwd.png")" = 0 ] && { [ -z "${2:-}" ] || [ "$(samples "$1")" = "$2" ]; }
}

# settled_picture NAME [SAMPLES] COMMAND...: runs until settled (with as many
# samples as asked, when asked), up to five times; the last run's result stays.
settled_picture() {
  local name=$1 want=$2; shift 2
  for _ in 1 2 3 4 5; do
    picture "$name" "$@"
    settled "$name" "$want" && return 0
  done
  return 1
}

# What a settled run showed, for a failure's message.
shown() {  # shown NAME
  echo "status $rc, $(samples "$1") samples, screenshot beside the X server's view: $(differing "$work/$1.png" "$work/$1.xwd.png") pixels differ"
}
