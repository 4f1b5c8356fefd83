#!/usr/bin/env bash
# Configures and builds Hevik into build/ (or the folder given as $1, with any
# further CMake options after it). CMake's configure output goes to
# DIR/configure.log, and the Qt it chose is printed in one line.
# With --quiet first, the build's output goes to DIR/build.log too, and only
# the Qt line is printed. A failing configure or build prints its failing
# part and the log's path, and ends with status 1. CMake's warnings and
# errors (standard error) are always shown.
#   scripts/build.sh [--quiet] [DIR [CMAKE_OPTIONS...]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quiet=false
if [ "${1:-}" = --quiet ]; then quiet=true; shift; fi
dir=${1:-$root/build}
shift || true
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Ninja writes a failing step as "FAILED: target", its command and its
# output (the steps still running report on after it: their progress lines
# are left out); anything else failing is shown by the log's end.
failed() {  # failed WHAT LOG
  echo "$1 failed; the whole output is in $2. What failed:" >&2
  if grep -q '^FAILED: ' "$2"; then
    sed -n '/^FAILED: /,$p' "$2" | grep -v '^\[[0-9]*/[0-9]*\] ' | head -n 80 >&2
  else
    tail -n 30 "$2" >&2
  fi
  exit 1
}

configure_log=$dir/configure.log
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$configure_log" ||
  failed "Configuring Hevik (cmake)" "$configure_log"
grep -m1 '^-- Building with Qt' "$configure_log" | sed 's/^-- //' || true

if $quiet; then
  build_log=$dir/build.log
  cmake --build "$dir" --parallel "$(nproc)" >"$build_log" || failed "Building Hevik" "$build_log"
else
  cmake --build "$dir" --parallel "$(nproc)"
fi
