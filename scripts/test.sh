#!/usr/bin/env bash
# Builds Hevik and runs every test: the normal build, then the same suite
# under the address, undefined-behaviour and leak sanitizers, then with Qt
# 5.15, then the i386 build. Every suite runs even when an earlier one
# failed; the end is one summary of each suite and its failures, and the
# status is non-zero when anything failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --tests || { echo "scripts/setup.sh could not install what the tests need" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
logs=$(mktemp -d)

summary=()    # one line per suite
passed=0 failed=0 skipped=0

# Counts one ctest run from its log: "N% tests passed, F tests failed out of T"
# and the names under "The following tests FAILED:".
count_ctest() {  # count_ctest NAME LOG SKIPPED_NAMES
  local name=$1 log=$2 skip=$3 line total fails names
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    summary+=("$name: FAILED before any test ran (log: $log)")
    failed=$((failed + 1))
    return
  fi
  fails=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  names=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]+[0-9]+ - ([^ ]+).*/\1/p' | tr '\n' ' ')
  passed=$((passed + total - fails)); failed=$((failed + fails))
  local text="$name: $((total - fails)) of $total passed"
  ((fails)) && text+="; failed: $names(log: $log)"
  [ -n "$skip" ] && { text+="; not run here: ${skip//|/ }"; skipped=$((skipped + $(tr '|' '\n' <<<"$skip" | wc -l))); }
  summary+=("$text")
}

# suite NAME BUILD_DIR CTEST_TIMEOUT BUILD_COMMAND...: builds, then runs the
# folder's tests (less those that a function not_run_here_NAME, where there
# is one, names as a|b|c), each step's output shown as it comes and kept in
# a log.
suite() {
  local name=$1 dir=$2 timeout=$3; shift 3
  local log=$logs/$name.log skip=""
  echo "=== $name: building"
  if ! "$@" 2>&1 | tee "$log.build"; then
    summary+=("$name: the build FAILED, no test ran (log: $log.build)")
    failed=$((failed + 1))
    return
  fi
  [ "$(type -t "not_run_here_$name")" = function ] && skip=$("not_run_here_$name")
  echo "=== $name: testing${skip:+ (not run here: ${skip//|/ })}"
  (cd "$dir" && ctest --output-on-failure --timeout "$timeout" ${skip:+-E "^($skip)\$"}) 2>&1 | tee "$log"
  count_ctest "$name" "$log" "$skip"
}

# Folders include one way, and so do the window layer's modules (the
# framework's routing aside).
if bash "$root/scripts/include_graph.sh" >"$logs/include_graph.log" 2>&1; then
  summary+=("include graph: no back edge"); passed=$((passed + 1))
else
  cat "$logs/include_graph.log"
  summary+=("include graph: FAILED (log: $logs/include_graph.log)"); failed=$((failed + 1))
fi

# Where the kernel runs no 32-bit code the i386 programs run through
# qemu-user, which cannot host what these tests need: seccomp strict mode
# (the port helper's tests), the emulated program's own mappings (the GL
# check reads qemu's), twenty emulated starts within the single-instance
# test's bounds, and a child that fails to start (the help opener's test).
# The build registers qemu-i386 only where the kernel refuses i386 programs;
# the tests that qemu cannot host are then named in the summary as not run.
not_run_here_i386() {
  grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null &&
    echo "test_helper|desktop_helper|desktop_no_gl|desktop_single_instance|test_help"
}
sanitizer_suite() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  suite sanitizers "$root/build-sanitize" 900 \
    bash "$root/scripts/build.sh" "$root/build-sanitize" -DHEVIK_SANITIZE=ON -DHEVIK_BENCH=OFF
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
}

if [ "$(dpkg --print-architecture)" = i386 ]; then
  # The chip's own kind of machine: the native build is the i386 one, with
  # Qt 5.15, and is tested as it is and under the sanitizers.
  suite i386 "$root/build" 900 bash "$root/scripts/build.sh" "$root/build"
  sanitizer_suite
else
  suite qt6 "$root/build" 600 bash "$root/scripts/build.sh" "$root/build"
  sanitizer_suite
  # The same program with Qt 5.15 on amd64, and its own suite.
  suite qt5 "$root/build-qt5" 600 bash "$root/scripts/build.sh" "$root/build-qt5" -DHEVIK_QT=5 -DHEVIK_BENCH=OFF
  # The i386 build for the chip's own boards, made from this machine, and
  # its suite, with the Pentium II run.
  suite i386 "$root/build-i386" 900 bash "$root/scripts/build-i386.sh" "$root/build-i386"
fi

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "total: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
