#!/usr/bin/env bash
# Builds the fuzz target with clang's libFuzzer and runs it for a bounded time
# on the kept corpus (new finds go to a scratch folder, not into the corpus).
#   fuzz/run.sh [OUT [SECONDS [QT_MAJOR]]]   (defaults: build/fuzz, 30, 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${2:-30}
qt=Qt${3:-6}Core  # the Qt major the build uses
mkdir -p "$out/new"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fPIC -I"$root" \
  $(pkg-config --cflags "$qt") "$root/fuzz/fuzz_interval.cpp" "$root/platform/IntegerText.cpp" \
  $(pkg-config --libs "$qt") -o "$out/fuzz_interval"
rm -f "$out"/crash-* "$out"/leak-*
"$out/fuzz_interval" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/" \
  "$out/new" "$root/fuzz/corpus/interval" 2>&1 |
  grep -E "Done|stat::number_of_executed_units|ERROR|mismatch|Test unit written" || true
# A mismatch or crash leaves a crash file and a non-zero status.
! ls "$out"/crash-* "$out"/leak-* >/dev/null 2>&1
