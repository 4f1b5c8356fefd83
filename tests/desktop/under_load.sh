#!/usr/bin/env bash
# Runs the desktop suite of a build folder ROUNDS times while every core is
# kept busy by stress-ng, then prints, per test, how often it passed and
# failed. The load is started and stopped here; each round's ctest output is
# kept in a folder under the build folder's under-load/. Exits non-zero when any run of
# any test failed. Several runs may go at once (each keeps its own logs).
#   tests/desktop/under_load.sh BUILD ROUNDS [CTEST_REGEX]
# LOAD_WORKERS sets the number of CPU workers (one per core by default).
# A sanitizer build gets the sanitizer settings the full suite uses, unless
# the caller set its own.
set -u
build=$(cd "${1:?usage: $0 BUILD ROUNDS [CTEST_REGEX]}" && pwd)
rounds=${2:?usage: $0 BUILD ROUNDS [CTEST_REGEX]}
regex=${3:-^desktop_}
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v stress-ng >/dev/null || { echo "needs stress-ng: apt-get install stress-ng"; exit 1; }

if grep -q '^HEVIK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi

mkdir -p "$build/under-load"
logs=$(mktemp -d "$build/under-load/$(date +%Y%m%d-%H%M%S)-XXXX")

# One CPU worker per core, in a process group of its own so it is stopped whole.
workers=${LOAD_WORKERS:-$(nproc)}
setsid stress-ng --cpu "$workers" --quiet 2>/dev/null &  # (its warning on being stopped is no news)
load=$!
stop_load() { kill -TERM -- "-$load" 2>/dev/null; wait "$load" 2>/dev/null; }
trap stop_load EXIT
sleep 2
kill -0 "$load" 2>/dev/null || { echo "stress-ng did not start"; exit 1; }
echo "# load: stress-ng --cpu $workers (pid $load) on $(nproc) cores; $rounds round(s) of ctest -R '$regex' --timeout 900 in $build"
[ -n "${ASAN_OPTIONS:-}" ] && echo "# ASAN_OPTIONS=$ASAN_OPTIONS LSAN_OPTIONS=$LSAN_OPTIONS UBSAN_OPTIONS=$UBSAN_OPTIONS"

t0=$SECONDS
for r in $(seq "$rounds"); do
  start=$SECONDS
  (cd "$build" && ctest -R "$regex" --timeout 900 --output-on-failure) >"$logs/round-$r.log" 2>&1
  echo "# round $r: $(grep -E 'tests passed|tests failed' "$logs/round-$r.log" | tail -n1) ($((SECONDS - start)) s, load average $(cut -d' ' -f1 /proc/loadavg))"
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$logs/round-$r.log" | grep -v ' Passed ' | sed 's/^/#   /'
done
stop_load; trap - EXIT

# Per test: passes, failures and the slowest run.
echo "test passed failed slowest_s" | awk '{printf "%-26s %6s %6s %10s\n", $1, $2, $3, $4}'
cat "$logs"/round-*.log | sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .*]*(Passed|\*\*\*Failed|\*\*\*Timeout|[A-Za-z*]+).* ([0-9.]+) sec$/\1 \2 \3/p' |
  awk '{ n[$1]; if ($2 == "Passed") p[$1]++; else f[$1]++; if ($3 > s[$1]) s[$1] = $3 }
       END { for (t in n) { printf "%-26s %6d %6d %10.1f\n", t, p[t], f[t], s[t]; bad += f[t] }
             exit bad > 0 }' | sort
status=${PIPESTATUS[2]}
echo "# $rounds round(s) in $((SECONDS - t0)) s; logs in $logs"
exit "$status"
