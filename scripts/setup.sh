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
  wayland_qt=(qtwayland5)
else
  qt=(qt6-base-dev)
  # The Qt 5 second build, the micro-benchmarks and the fuzzer.
  amd64_test_packages=(libbenchmark-dev qtbase5-dev libqt5x11extras5-dev clang libclang-rt-14-dev)
  wayland_qt=(qt6-wayland qtwayland5)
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
# Installed without the packages they recommend (weston's would bring a
# sound server and codecs): a Wayland compositor with XWayland and Qt's
# Wayland platforms, two more window managers, an SVG renderer for the icon
# check, another Japanese face to stand in for IPAGothic, the standard
# sensors program (its configuration example is checked), and the locales
# that the desktop tests start the program in.
bare_test_packages=(
  weston xwayland "${wayland_qt[@]}"
  fluxbox icewm
  librsvg2-bin locales fonts-noto-cjk lm-sensors
)
test_locales=(de_DE.UTF-8 ja_JP.UTF-8)
bare=()
case "${1:-}" in
  --tests) packages+=("${test_packages[@]}"); bare=("${bare_test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

# The packages of a list that are not installed yet.
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
# The locales of test_locales that are not generated yet (with --tests).
missing_locales() {
  ((${#bare[@]})) || return 0
  local l
  for l in "${test_locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || echo "$l"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_bare < <(missing_of "${bare[@]}")
if ((${#missing[@]} + ${#missing_bare[@]} == 0)) && [ -z "$(missing_locales)" ]; then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "Hevik needs these Debian packages, and installing them needs root:" >&2
  echo "  apt-get install ${missing[*]} ${missing_bare[*]}" >&2
  exit 1
fi
if ((${#missing[@]} + ${#missing_bare[@]})); then
  echo "Installing: ${missing[*]} ${missing_bare[*]}"
  apt-get update -qq
fi
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if ((${#missing_bare[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing_bare[@]}" >/dev/null
fi
mapfile -t locales < <(missing_locales)
if ((${#locales[@]})); then
  echo "Generating the locales: ${locales[*]}"
  for l in "${locales[@]}"; do
    sed -i "s/^# *\(${l//./\\.} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${l//./\\.} UTF-8" /etc/locale.gen || echo "$l UTF-8" >>/etc/locale.gen
  done
  locale-gen >/dev/null
fi
