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

# picture NAME SECONDS COMMAND...: a run of the folder that many seconds, its
# status in rc; its screenshot in NAME.png and the X server's last view of
# its window before the end in NAME.xwd.png (taken every 0.2 s while it runs).
picture() {
  local name=$1 seconds=$2; shift 2
  rm -f "$work/$name".*
  HEVIK_STATS=$work/$name.json "$@" --hwmon="$attrs" --quit-after="$seconds" --screenshot="$work/$name.png" \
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
# samples as asked, when asked), up to five times, or eight when a count is
# asked; the last run's result stays, and a run that fails (rc) ends it. A run is 4 s long. The last sample and
# the end fall due together, and a loaded or emulated run loses ticks, so
# counts vary by a sample or two: a run that missed the count is made again
# a second shorter or longer (the elapsed time it shows is masked).
settled_picture() {
  local name=$1 want=$2 seconds=4 tries=5 got; shift 2
  [ -n "$want" ] && tries=8
  for _ in $(seq "$tries"); do
    picture "$name" "$seconds" "$@"
    settled "$name" "$want" && return 0
    [ "$rc" = 0 ] || return 1  # a failed run is a failure, not a picture to take again
    got=$(samples "$name")
    if [ -n "$want" ] && [[ "$got" =~ ^[0-9]+$ ]]; then
      ((got > want && seconds > 2)) && seconds=$((seconds - 1))
      ((got < want && seconds < 8)) && seconds=$((seconds + 1))
    fi
  done
  return 1
}

# matched_pictures A B: A's picture (the command in the array A_cmd), then B's
# (B_cmd) with as many samples; when B cannot match A's count the pair is
# made again, up to three times; a run that fails ends it. A's outcome is kept in first_ok (settled),
# first_rc (its status) and first_shown, since rc then holds B's.
matched_pictures() {
  local -n a_cmd=${1}_cmd b_cmd=${2}_cmd
  for _ in 1 2 3; do
    settled_picture "$1" "" "${a_cmd[@]}"; first_ok=$? first_rc=$rc first_shown=$(shown "$1")
    [ "$first_ok" = 0 ] || return 1
    settled_picture "$2" "$(samples "$1")" "${b_cmd[@]}" && return 0
    [ "$rc" = 0 ] || return 1
  done
  return 1
}

# What a settled run showed, for a failure's message.
shown() {  # shown NAME
  echo "status $rc, $(samples "$1") samples, screenshot beside the X server's view: $(differing "$work/$1.png" "$work/$1.xwd.png") pixels differ"
}
