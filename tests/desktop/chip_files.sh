# The sis5595 driver's attribute files, faked for the desktop tests and the
# benchmarks: sourced by lib.sh, and by the scripts that run apart from it
# (in a private mount namespace). It only defines functions.

# write_chip DIR [C0 C1 C2 C3 S [NAME]]: the driver's files in DIR (made
# first) for voltage registers C0..C3 and temperature count S, printed by
# the driver's formulas (16 mV a count; 830 * S + 52120 m°C), and its name
# file holding NAME (sis5595 unless given; an empty NAME writes none).
# Without registers: 125 206 186 188 and 100.
write_chip() {
  [ $# -eq 1 ] && set -- "$1" 125 206 186 188 100
  local dir=$1 name=${7-sis5595} c
  mkdir -p "$dir"
  for c in 0 1 2 3; do chip_value "$dir/in${c}_input" $((16 * ${@:c + 2:1})); done
  chip_value "$dir/temp1_input" $((830 * $6 + 52120))
  [ -z "$name" ] || chip_value "$dir/name" "$name"
}

# chip_value FILE VALUE: VALUE and a newline, written over the file in place
# (the same inode, never emptied), as the kernel changes a value under a
# reader that keeps the file open; only a value shorter than what the file
# holds truncates it first.
chip_value() {
  local was=""
  [ -f "$1" ] && IFS= read -r -d '' was <"$1"
  if [ "${#was}" -gt $((${#2} + 1)) ]; then printf '%s\n' "$2" >"$1"; else printf '%s\n' "$2" 1<>"$1"; fi
}
