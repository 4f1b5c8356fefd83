#!/usr/bin/env bash
# Hevik left running unattended, and fed bad input, as a watch-dog user would:
#  1. the driver's path at a 1 ms interval for SECONDS with --log and
#     --stats: committed samples against log rows, malformed rows, and the
#     process's RSS and open descriptors every 10 s;
#  2. CASES malformed limits files, 16 bad attribute contents and CASES
#     random command lines (made from SEED): each case ran clean (ended by
#     itself with a documented status and printable messages), crashed (a
#     signal or a sanitizer report) or hung (not ended within 60 s).
# Needs python3 for the random cases.
# usage: bench/unattended.sh [BUILD_DIR] [SECONDS] [CASES] [SEED]   (build, 120, 200, 5595)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
span=${2:-120}
cases=${3:-200}
seed=${4:-5595}
source "$root/tests/desktop/lib.sh" "$build/Hevik"
start_x

# --- 1. the driver's path at 1 ms -------------------------------------------
attrs=$work/attrs
write_chip "$attrs"
log=$work/rows.csv
"$HEVIK" --hwmon="$attrs" --log="$log" --stats --quit-after="$span" >"$work/run.out" 2>"$work/run.err" &
run=$!; pids+=($run)
w=$(window_of "$run") || { echo "no window"; exit 1; }
fast_interval "$w" test -s "$log" || { echo "the interval did not take 1 ms"; exit 1; }
echo "| s | RSS KiB | fds |"
echo "|---|---|---|"
t=0
while running "$run"; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$run/status" 2>/dev/null) || break
  fds=$(ls "/proc/$run/fd" 2>/dev/null | wc -l)
  [ -n "$rss" ] && echo "| $t | $rss | $fds |"
  sleep 10; t=$((t + 10))
done
wait "$run"; status=$?
committed=$(sed -nE 's/^Committed samples: ([0-9]+);.*/\1/p' "$work/run.err")
rows=$(($(wc -l <"$log") - 1))
# A row: time, elapsed, source, five readings, five counts, alarms, stale.
good='^[0-9T:.+-]+,[0-9.]+,[a-z:]+,(-?[0-9.]+,){5}(-?[0-9]+,){5}[^,]*,[01]$'
malformed=$(tail -n +2 "$log" | grep -cvE "$good")
echo
echo "status $status; committed samples $committed; log rows $rows; malformed rows $malformed"

# --- 2. bad input -----------------------------------------------------------
# run_case DIR ARGS...: runs one start with its own runtime folder (so that
# the cases do not meet as instances) and prints clean, unclean, crashed or
# hung; what was not clean is shown on standard error.
run_case() {
  local dir=$1; shift
  mkdir -p "$dir/runtime"; chmod 700 "$dir/runtime"
  (cd "$dir" && XDG_RUNTIME_DIR=$dir/runtime timeout -s KILL 60 "$HEVIK" "$@" >"$dir/out" 2>"$dir/err" </dev/null)
  local rc=$? verdict=clean
  if [ "$rc" = 137 ]; then verdict=hung
  elif [ "$rc" -gt 128 ] || grep -qE 'Sanitizer|runtime error' "$dir/err"; then verdict=crashed
  elif [ "$rc" -gt 6 ] || LC_ALL=C grep -qP '[\x00-\x08\x0b-\x1f\x7f]' "$dir/err" ||
       ! iconv -f UTF-8 -t UTF-8 "$dir/err" >/dev/null 2>&1 || [ "$(wc -L <"$dir/err")" -gt 400 ]; then verdict=unclean
  fi
  echo "$verdict"
  # What was not clean, on standard error: the case, its status and its first words.
  if [ "$verdict" != clean ]; then
    { printf '# %s (status %s):' "$verdict" "$rc"; printf ' %q' "$@"; echo
      head -c 300 "$dir/err" | cat -v | sed 's/^/#   /'; } | cut -c1-400 >&2
  fi
}
export -f run_case
export HEVIK

tally() {  # tally WHAT: counts the words run_case printed on stdin
  sort | uniq -c | awk -v what="$1" '{n[$2] = $1; total += $1}
    END {printf "%s: %d tried, %d clean, %d unclean, %d crashed, %d hung\n", what, total, n["clean"], n["unclean"], n["crashed"], n["hung"]}'
}

python3 - "$work/limits" "$cases" "$seed" <<'EOF'
import os, random, sys
out, n, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
groups = ["vcore", "vio", "p5", "p12", "temp"]
def junk(k):
    return bytes(rng.randrange(256) for _ in range(k))
def name():
    return rng.choice([rng.choice(groups).encode(), b"\x1b[2J\x1b[H", junk(rng.randrange(1, 20)),
                       b"x" * rng.choice([100, 60000]), b"\xff\xfe", b"v\x00core", b""])
def value():
    return rng.choice([b"1.5", b"-0", b"1e400", b"nan", b"inf", b"0x10", b"", b"12,5", b" 3 ",
                       str(rng.uniform(-1e6, 1e6)).encode(), junk(rng.randrange(1, 8))])
for i in range(n):
    lines = []
    for _ in range(rng.randrange(1, 30)):
        pick = rng.randrange(6)
        if pick == 0: lines.append(b"[" + name() + b"]")
        elif pick == 1: lines.append(rng.choice([b"low", b"high", name()]) + b"=" + value())
        elif pick == 2: lines.append(junk(rng.randrange(0, 200)))
        elif pick == 3: lines.append(b"; " + junk(10))
        elif pick == 4: lines.append(b"[" + rng.choice(groups).encode())
        else: lines.append(b"[" + rng.choice(groups).encode() + b"]")
    d = os.path.join(out, str(i)); os.makedirs(d)
    open(os.path.join(d, "limits.ini"), "wb").write(rng.choice([b"\n", b"\r\n", b"\r"]).join(lines))
EOF
for d in "$work"/limits/*/; do
  echo "$d --simulate --limits=$d/limits.ini --quit-after=2"
done | xargs -P 8 -L 1 bash -c 'run_case "$@"' _ | tally "limits files"

bad_values=('' '\n' 'abc' '1920\n1920' '99999999999999999999' '-99999999999' '-' ' 2000' '2000 '
            '2000\0' '\xff\xfe' '0x7d0' '1e3' '+2000' '\x1b[2J' "$(printf '%05000d' 1)")
for k in "${!bad_values[@]}"; do
  d=$work/attr$k; write_chip "$d/chip"
  printf -- "${bad_values[$k]}" >"$d/chip/in$((k % 4))_input"
  echo "$d --hwmon=$d/chip --quit-after=3"
done | xargs -P 8 -L 1 bash -c 'run_case "$@"' _ | tally "attribute contents"

python3 - "$work/lines" "$cases" "$seed" <<'EOF'
import os, random, shlex, sys
out, n, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
def text():
    return rng.choice(["", "x", "5595", "-1", "0", "99999999999999999999", "\x1b[2J", "\xff", "a" * 5000,
                       "ユーザー", "log.csv", "shot.png", "/nonexistent/dir/f", "-", "1.5", " ", "host",
                       "ssh://h:0", "user@", "/bin/true", "a b"])
opts = ["--simulate", "--hwmon", "--remote", "--ssh", "--quit-after", "--screenshot", "--log", "--limits",
        "--on-alarm", "--stats", "--help", "--version", "-h", "--", "-", "--simulat", "--stats=1", "--logx"]
for i in range(n):
    args = []
    for _ in range(rng.randrange(0, 6)):
        o = rng.choice(opts)
        args.append(o + ("=" + text() if rng.randrange(2) else ""))
    if rng.randrange(5): args.append("--quit-after=3")
    d = os.path.join(out, str(i)); os.makedirs(d)
    with open(os.path.join(d, "args"), "wb") as f:
        f.write(b"\0".join(a.encode("utf-8", "surrogateescape") for a in args))
EOF
for d in "$work"/lines/*/; do
  if [ -s "$d/args" ]; then mapfile -d '' args <"$d/args"; else args=(); fi
  # A start that neither fails nor ends by itself runs to its --quit-after;
  # one given none gets 20 s.
  [[ " ${args[*]} " == *" --quit-after=3 "* ]] || args+=(--quit-after=20)
  run_case "$d" "${args[@]}" &
  while [ "$(jobs -r | wc -l)" -ge 8 ]; do sleep 0.05; done
done | tally "command lines"
wait
