#!/usr/bin/env bash
# Builds Hevik for Debian 12 i386 with Qt 5.15 from this amd64 machine, for
# the chip's own boards (Pentium II class: no SSE), into DIR (build-i386 by
# default): the program, its port helper, the tests and the whole-program
# benchmark tools, then its Debian package hevik_VERSION_i386.deb in DIR.
# Installs what it needs first (the i386 architecture, the cross compilers,
# Qt 5 and X libraries for i386, Qt's i386 Wayland platform for the suite,
# qemu-user for the Pentium II run), which
# needs root. The i386 programs run natively on the amd64 kernel, so
# `ctest` in DIR runs the i386 suite here.
#   scripts/build-i386.sh [DIR [CMAKE_OPTIONS...]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-i386}
shift || true

packages=(
  crossbuild-essential-i386 cmake ninja-build pkg-config dpkg-dev
  qtbase5-dev:i386 qtbase5-dev-tools libqt5x11extras5-dev:i386
  libx11-dev:i386 libxcb1-dev:i386 libgl-dev:i386 libfontconfig-dev:i386
  qtwayland5:i386
  qemu-user
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" != 0 ]; then
    echo "The i386 build needs these Debian packages, and installing them needs root:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture to dpkg"
    dpkg --add-architecture i386
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Some amd64 kernels run no 32-bit code (a hypervisor may turn the kernel's
# IA-32 emulation off: execve then fails with "Exec format error"). There
# the i386 programs (the build's icon export, the tests) run through
# qemu-i386, registered with the kernel's binfmt_misc for i386 executables.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(void) { return 0; }' >"$probe/p.c"
i686-linux-gnu-gcc "$probe/p.c" -o "$probe/p"
if ! "$probe/p" 2>/dev/null; then
  if [ "$(id -u)" != 0 ]; then
    echo "This kernel runs no i386 programs, and registering qemu-i386 for them needs root." >&2
    exit 1
  fi
  echo "This kernel runs no i386 programs: registering qemu-i386 for them with binfmt_misc"
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] ||
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:' \
      >/proc/sys/fs/binfmt_misc/register
  "$probe/p" || { echo "i386 programs still do not run, even through qemu-i386" >&2; exit 1; }
fi

start=$(date +%s)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386-linux-gnu.cmake" -DHEVIK_QT=5 "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
# dpkg-shlibdeps finds the libraries of the package's own architecture.
rm -f "$dir"/hevik_*.deb
(cd "$dir" && DEB_HOST_ARCH=i386 cpack -G DEB >/dev/null)
deb=$(ls "$dir"/hevik_*_i386.deb 2>/dev/null) || { echo "cpack made no i386 package in $dir" >&2; exit 1; }
echo "Built for i386 in $(($(date +%s) - start)) s: $deb"
