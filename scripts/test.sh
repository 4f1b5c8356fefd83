#!/usr/bin/env bash
# Builds Hevik and runs every test: the normal build, then the same suite
# under the address, undefined-behaviour and leak sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --tests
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

# The same program with Qt 5.15 on amd64: the reference for the i386 build's
# pixels, and its own suite.
bash "$root/scripts/build.sh" "$root/build-qt5" -DHEVIK_QT=5 -DHEVIK_BENCH=OFF
(cd "$root/build-qt5" && ctest --output-on-failure --timeout 600)

# The i386 build for the chip's own boards, and its suite, with the Pentium II
# run. Where the kernel runs no 32-bit code the i386 programs run through
# qemu-user, which cannot host what these tests need: seccomp strict mode
# (the port helper's tests), the emulated program's own mappings (the GL
# check reads qemu's), twenty emulated starts within the single-instance
# test's bounds, and a child that fails to start (the help opener's test).
bash "$root/scripts/build-i386.sh" "$root/build-i386"
skip=""
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  skip="test_helper|desktop_helper|desktop_no_gl|desktop_single_instance|test_help"
fi
(cd "$root/build-i386" && ctest --output-on-failure --timeout 900 ${skip:+-E "^($skip)\$"})
