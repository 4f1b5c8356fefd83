#!/usr/bin/env bash
# Builds Hevik and runs every test: the normal build, then the same suite
# under the address, undefined-behaviour and leak sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

# Folders include one way, and so do the window layer's modules (the
# framework's routing aside).
bash "$root/scripts/include_graph.sh" >/dev/null || bash "$root/scripts/include_graph.sh"

bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 600)

bash "$root/scripts/build.sh" "$root/build-sanitize" -DHEVIK_SANITIZE=ON -DHEVIK_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-sanitize" && ctest --output-on-failure --timeout 900)
