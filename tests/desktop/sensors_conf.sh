#!/usr/bin/env bash
# docs/examples/sis5595-sensors.conf, proved with the real `sensors` program
# (lm-sensors): on a fake board (the sis5595 driver's platform device and its
# attribute files, put over /sys/class in a private mount namespace, the file
# installed in /etc/sensors.d there), `sensors` names the inputs as Hevik
# does and shows the same values as Hevik prints for the same files, to the
# hundredth, for a table of boards.
source "$(dirname "$0")/lib.sh"
conf=$(cd "$(dirname "$0")/../.." && pwd)/docs/examples/sis5595-sensors.conf
command -v sensors >/dev/null || { echo "FAIL - needs the sensors program (apt-get install lm-sensors)"; exit 1; }
unshare -m true 2>/dev/null || { echo "FAIL - needs a private mount namespace (unshare -m, as root)"; exit 1; }
start_x

# The board as the driver shows it: /sys/class/hwmon/hwmon0/device is the
# platform device sis5595.656 (address 0x290), which holds the attributes.
make_board() {  # make_board DIR c0 c1 c2 c3 s
  local dev=$1/devices/platform/sis5595.656
  mkdir -p "$dev" "$1/hwmon/hwmon0" "$1/bus/platform"
  ln -s /sys/class/bus/platform "$dev/subsystem"
  ln -s /sys/class/devices/platform/sis5595.656 "$1/hwmon/hwmon0/device"
  write_chip "$dev" "$2" "$3" "$4" "$5" "$6"
}

# `sensors` in a namespace of its own where /sys/class is the board and
# /etc/sensors.d holds only the example.
sensors_on() {  # sensors_on DIR ARGS...
  local dir=$1; shift
  mkdir -p "$work/sensors.d"; cp "$conf" "$work/sensors.d/sis5595.conf"
  unshare -m bash -c 'mount --bind "$1" /sys/class && mount --bind "$2" /etc/sensors.d && shift 2 && sensors "$@"' \
    _ "$dir" "$work/sensors.d" "$@"
}

n=0
while IFS="|" read -r what counts; do
  n=$((n + 1)); board=$work/board$n
  # shellcheck disable=SC2086
  make_board "$board" $counts
  sensors_on "$board" >"$board.shown" 2>&1
  sensors_on "$board" -u >"$board.raw" 2>&1
  "$HEVIK" --hwmon="$board/devices/platform/sis5595.656" --stats --quit-after=2 >"$board.hevik" 2>"$board.err"
  check "$what: sensors finds the chip as the driver names it" grep -q "^sis5595-isa-0290$" "$board.shown"
  for ch in "Vcore in0" "Vio in1" "5Volt in2" "12Volt in3" "Chip Temp temp1"; do
    name=${ch% *}; input=${ch##* }
    mine=$(sed -n "s/^$name  min \([-0-9.]*\) .*/\1/p" "$board.hevik")
    raw=$(awk -v n="$name:" -v i="  ${input}_input:" '$0 == n { on = 1; next } on && index($0, i) == 1 { print $2; exit }' "$board.raw")
    theirs=$(awk -v v="$raw" 'BEGIN { if (v != "") printf "%.2f", v }')
    # A value whose third decimal is 5 is rounded twice by `sensors -u`: either side is the hundredth.
    tie=$(awk -v v="$raw" 'BEGIN { print (v ~ /5$/) ? 1 : 0 }')
    ok=$([ -n "$mine" ] && { [ "$mine" = "$theirs" ] || { [ "$tie" = 1 ] && awk -v a="$mine" -v b="$raw" 'BEGIN { exit !((a - b) ^ 2 < 0.0051 ^ 2) }'; }; } && echo 1)
    check "$what: $name is labelled so and reads $raw in sensors, $mine in Hevik" [ "$ok" = 1 ]
  done
  for name in Vcore Vio 5Volt 12Volt; do
    mine=$(sed -n "s/^$name  min \([-0-9.]*\) .*/\1/p" "$board.hevik")
    check "$what: sensors' own line shows $name as $mine V" grep -qE "^$name: +\+?$mine V" "$board.shown"
  done
done <<'BOARDS'
a typical board|125 206 186 188 100
every count at its lowest|0 0 0 0 -128
every count at its highest|255 255 255 255 127
a cool board with low supplies|117 200 180 181 -3
BOARDS
finish
