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

# table_header CELL RATIO: the header of a side-by-side table, after entries:
# a "LABEL CELL" column for each entry, then a "RATIO LABEL / FIRST" column
# for each entry after the first.
table_header() {
  local header="| run |" sep="|---|" l
  for l in "${labels[@]}"; do header+=" $l$1 |"; sep+="---|"; done
  for l in "${labels[@]:1}"; do header+=" $2$l / ${labels[0]} |"; sep+="---|"; done
  echo "$header"; echo "$sep"
}

# place K WINDOW: the K-th of several windows, two to a row, none covering another.
place() { xdotool windowmove "$2" $((10 + 500 * ($1 % 2))) $((10 + 300 * ($1 / 2))) 2>/dev/null; }

# cpu_each SECONDS: the CPU of every process in ps over the same SECONDS, in
# ms, into $work/cpuK; then waits for the processes to end.
cpu_each() {
  local k c counters=()
  for k in "${!ps[@]}"; do cpu_ms "${ps[$k]}" "$1" >"$work/cpu$k" & counters+=($!); done
  for c in "${counters[@]}"; do wait "$c"; done
  for c in "${ps[@]}"; do wait "$c"; done
}

# ratios: a "| a / first |" cell for each entry after the first, from $work/cpuK.
ratios() {
  local k line=""
  for k in "${!ps[@]}"; do
    [ "$k" = 0 ] && continue
    line+=" $(awk -v a="$(cat "$work/cpu$k")" -v b="$(cat "$work/cpu0")" 'BEGIN {printf "%.2f", a / b}') |"
  done
  echo "$line"
}
