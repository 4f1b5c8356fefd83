# Helpers of the whole-program benchmarks, sourced after tests/desktop/lib.sh.

# cpu_ms PID SECONDS: the process's CPU over the next SECONDS, in ms, by perf's
# task clock where perf works, else by the kernel's tick accounting.
cpu_ms() {
  if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
    perf stat -x, -e task-clock -p "$1" sleep "$2" 2>&1 | awk -F, '/task-clock/ {printf "%.1f", $1}'
  else
    local a b; a=$(awk '{print $14 + $15}' /proc/$1/stat); sleep "$2"; b=$(awk '{print $14 + $15}' /proc/$1/stat)
    awk -v d=$((b - a)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.1f", 1000 * d / hz}'
  fi
}

# json FILE KEY: a number from a HEVIK_STATS file.
json() { sed -E "s/.*\"$2\": ([-0-9.]+).*/\1/" "$1"; }

# entries PREFIX "LABEL|BINARY[|ARGS]"...: fills labels, bins and argss, each
# binary copied to $work/PREFIXn, so that single instance lets all run.
entries() {
  local prefix=$1 entry label bin args i=0; shift
  labels=(); bins=(); argss=()
  for entry in "$@"; do
    IFS='|' read -r label bin args <<<"$entry"
    labels+=("$label"); argss+=("$args")
    cp "$bin" "$work/$prefix$i"; bins+=("$work/$prefix$i")
    i=$((i + 1))
  done
}
