#!/usr/bin/env bash
# Installs what Hevik needs on Debian 12: to build and run it, and with
# --tests also what its tests add (Qt 5 for the second build, a window
# manager and X tools for the desktop tests, the package checkers, a
# notification service, clang for the fuzzer, the benchmark library). The
# i386 build installs its own (scripts/build-i386.sh). Installs only what is
# missing, so a second run costs nothing. Needs root when it installs.
#
# On a Debian 12 i386 system (the chip's own boards: Pentium II, Celeron,
# Pentium III) Qt 6 is never installed: Debian's i386 Qt 6 needs SSE2, which
# those processors lack, so Hevik is built with Qt 5.15 there (CMakeLists.txt
# chooses it by itself). Its tests there are the i386 build's suite, which
# has no fuzzer and no micro-benchmarks, so clang and the benchmark library
# are left out too.
set -euo pipefail

arch=$(dpkg --print-architecture)
if [ "$arch" = i386 ]; then
  qt=(qtbase5-dev libqt5x11extras5-dev)
  amd64_test_packages=()
else
  qt=(qt6-base-dev)
  # The Qt 5 second build, the micro-benchmarks and the fuzzer.
  amd64_test_packages=(libbenchmark-dev qtbase5-dev libqt5x11extras5-dev clang libclang-rt-14-dev)
fi
packages=(
  cmake ninja-build g++ pkg-config
  "${qt[@]}" libx11-dev libgl-dev libfontconfig-dev
  fonts-ipafont-gothic fontconfig
  xvfb xauth
)
test_packages=(
  "${amd64_test_packages[@]}"
  openbox x11-utils x11-apps x11-xserver-utils xdotool imagemagick
  util-linux libcap2-bin procps
  lintian appstream desktop-file-utils dpkg-dev
  dunst dbus
  openssh-server openssh-client busybox
)
case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "Hevik needs these Debian packages, and installing them needs root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
