#!/usr/bin/env bash
# The README's run command on a fresh Debian 12 i386 system, as on the chip's
# own boards, made here on an amd64 Debian 12 machine: debootstrap makes an
# i386 root from this machine's Debian mirror, the project's files are copied
# into it, and `bash scripts/run.sh` runs there unchanged (as root, no
# display). It must end with status 0 and build a Hevik linked with Qt 5 and
# no Qt 6; that Hevik then runs on QEMU's Pentium II model (no SSE, no SSE2)
# on a virtual display: status 0, the readings printed, the chart drawn.
#
# Where the kernel runs no 32-bit program, i386 programs run through
# qemu-i386, registered with binfmt_misc for this run only (with the F flag,
# so the kernel holds the emulator open and it works inside the root). It
# must be QEMU 8 or later: Debian 12's own 7.2 aborts CMake's autogen in an
# i386 root ("Resource deadlock avoided"), so the emulator comes from
# bookworm-backports (enabled here if it is not).
#
# Needs root. Leaves the root in ROOT_DIR (made anew each run) and the logs and
# screenshots in RESULTS_DIR. Every mount under the root is undone on exit.
# HEVIK_ROOT_CPUS (a taskset list, e.g. 0-7) limits the processors it uses.
#   tests/i386_root.sh [ROOT_DIR [RESULTS_DIR]]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
rootfs=${1:-/var/tmp/hevik-i386-root}
results=${2:-$project/build-i386-root}
suite=bookworm
binfmt=/proc/sys/fs/binfmt_misc
entry=hevik-i386-root   # our own binfmt_misc entry, removed on exit

say() { echo "[$(date +%T)] $*"; }
die() { echo "i386_root: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot, mounts)"
[ "$(dpkg --print-architecture)" = amd64 ] || die "runs on an amd64 Debian 12 machine"
case $rootfs in /|/usr|/var|/tmp|/var/tmp|/home|/root) die "$rootfs is no place for a throw-away root" ;; esac
mkdir -p "$results"
results=$(cd "$results" && pwd)
start=$(date +%s)
phase_start=$start
phase() {  # phase NAME: prints how long the phase before it took
  local now; now=$(date +%s)
  [ -z "${phase_name:-}" ] || say "$phase_name: $((now - phase_start)) s"
  phase_name=$1; phase_start=$now
  say "$1"
}

mounted_under() { awk -v r="$1" '$2 == r || index($2, r "/") == 1' /proc/mounts; }
cleanup() {
  local rc=$?
  set +e
  # Programs left running inside the root (a stray Xvfb or D-Bus daemon)
  # would keep its mounts busy: they are ours, ended by id.
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$rootfs" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  for m in dev sys proc; do
    mountpoint -q "$rootfs/$m" && umount -R "$rootfs/$m"
  done
  [ -z "$(mounted_under "$rootfs")" ] || { echo "i386_root: still mounted under $rootfs:" >&2; mounted_under "$rootfs" >&2; }
  [ -e "$binfmt/$entry" ] && echo -1 >"$binfmt/$entry"
  say "total: $(($(date +%s) - start)) s, status $rc"
  exit "$rc"
}
trap cleanup EXIT

# ---------------------------------------------------------------- host tools
phase "host tools: debootstrap, QEMU from bookworm-backports"
debian_uri() {  # debian_uri SUITE: the host's mirror for that suite
  local uri
  uri=$(awk -v s="$1" '/^URIs:/ {u = $2} /^Suites:/ {for (i = 2; i <= NF; i++) if ($i == s) {print u; exit}}' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$uri" ] || uri=$(sed -E 's/\[[^]]*\]//' /etc/apt/sources.list 2>/dev/null |
    awk -v s="$1" '$1 == "deb" && $3 == s {print $2; exit}')
  echo "$uri"
}
mirror=$(debian_uri $suite)
security=$(debian_uri $suite-security)
[ -n "$mirror" ] || die "found no Debian mirror for $suite in /etc/apt/sources.list(.d)"
say "mirror: $mirror${security:+, security: $security}"
if ! grep -rqs -- "$suite-backports" /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; then
  say "enabling $suite-backports (/etc/apt/sources.list.d/$suite-backports.sources)"
  printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$suite" >"/etc/apt/sources.list.d/$suite-backports.sources"
fi
qemu_major() { dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | sed -E 's/^[0-9]+://; s/[^0-9].*//'; }
if ! command -v debootstrap >/dev/null || [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt 8 ]; then
  apt-get update -qq
  apt-cache policy qemu-user-static | sed -n '1,4p'
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -t "$suite-backports" qemu-user-static >/dev/null
fi
qemu=$(readlink -f /usr/bin/qemu-i386-static)
[ -x "$qemu" ] || die "no /usr/bin/qemu-i386-static"
readelf -l "$qemu" | grep -q 'Requesting program interpreter' && die "$qemu is not static: it cannot run inside the root"
say "emulator: $("$qemu" --version | head -n1) ($qemu)"

# --------------------------------------------------------- the first stage
phase "debootstrap, first stage ($suite i386 into $rootfs)"
if [ -e "$rootfs" ]; then
  [ -z "$(mounted_under "$rootfs")" ] || die "something is mounted under $rootfs; not removing it"
  rm -rf --one-file-system "$rootfs"
fi
debootstrap --foreign --arch=i386 $suite "$rootfs" "$mirror" >"$results/debootstrap1.log" 2>&1 ||
  { tail -n 20 "$results/debootstrap1.log"; die "debootstrap's first stage failed ($results/debootstrap1.log)"; }

# The emulator, inside the root: for the Pentium II run, and for any
# binfmt_misc entry without the F flag, whose interpreter the kernel looks
# up inside the root.
install -m 755 "$qemu" "$rootfs/usr/bin/qemu-i386-static"
for e in "$binfmt"/*; do
  [ -f "$e" ] && grep -q '^magic 7f454c4601010100000000000000000002000300' "$e" 2>/dev/null || continue
  grep -q '^flags:.*F' "$e" && continue
  interp=$(sed -n 's/^interpreter //p' "$e")
  [ -e "$rootfs$interp" ] || install -D -m 755 "$qemu" "$rootfs$interp"
done
if ! chroot "$rootfs" /usr/bin/true 2>/dev/null; then
  say "this kernel runs no i386 program: registering $qemu for them (binfmt_misc entry $entry, flag F)"
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  printf '%s' ":$entry:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
    >"$binfmt/register"
  chroot "$rootfs" /usr/bin/true || die "i386 programs do not run in the root, even through $qemu"
fi

# -------------------------------------------------------- the second stage
phase "debootstrap, second stage (i386 programs in the root)"
chroot "$rootfs" /debootstrap/debootstrap --second-stage >"$results/debootstrap2.log" 2>&1 ||
  { tail -n 20 "$results/debootstrap2.log"; die "debootstrap's second stage failed ($results/debootstrap2.log)"; }
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} >"$rootfs/etc/apt/sources.list"
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
mount -t proc proc "$rootfs/proc"
mount --rbind /sys "$rootfs/sys" && mount --make-rslave "$rootfs/sys"
mount --rbind /dev "$rootfs/dev" && mount --make-rslave "$rootfs/dev"

# The project's files as a clone holds them (build folders and other
# ignored files left out), with any change not yet committed.
mkdir -p "$rootfs/root/hevik"
if git -C "$project" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$project" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$project/$f" ] && printf '%s\0' "$f"; done |
    tar -C "$project" --null -T - -cf - | tar -C "$rootfs/root/hevik" -xf -
else
  tar -C "$project" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$rootfs/root/hevik" -xf -
fi
in_root() {  # in_root COMMAND: a login-like root shell in the root, no display
  ${HEVIK_ROOT_CPUS:+taskset -c "$HEVIK_ROOT_CPUS"} chroot "$rootfs" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

# --------------------------------------------------- the README's run command
phase "the README's run command in the root: bash scripts/run.sh"
run_start=$(date +%s)
set +e
in_root 'cd /root/hevik && bash scripts/run.sh' >"$results/run.log" 2>&1
run_rc=$?
set -e
say "bash scripts/run.sh: status $run_rc after $(($(date +%s) - run_start)) s ($results/run.log)"
failures=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
hevik=$rootfs/root/hevik/build/Hevik
check "the run command ends with status 0 (was $run_rc)" [ "$run_rc" = 0 ]
check "it says it builds with Qt 5, for the i386 target" grep -q "Building with Qt 5, chosen for the i386 target" "$results/run.log"
check "it prints the readings" grep -q "Chip Temp" "$results/run.log"
check "it leaves a screenshot" [ -s "$rootfs/root/hevik/build/hevik-screenshot.png" ]
[ -s "$rootfs/root/hevik/build/hevik-screenshot.png" ] && cp "$rootfs/root/hevik/build/hevik-screenshot.png" "$results/run-screenshot.png"
readelf -d "$hevik" >"$results/readelf.txt" 2>&1 || true
check "Hevik links Qt 5 (readelf -d: libQt5Widgets.so.5)" grep -q 'NEEDED.*\[libQt5Widgets\.so\.5\]' "$results/readelf.txt"
check "and no Qt 6" bash -c "! grep -q 'NEEDED.*libQt6' '$results/readelf.txt'"
in_root "dpkg-query -W -f='\${Package}\n' 'libqt6*' 'qt6*' 2>/dev/null" >"$results/qt6-packages.txt" || true
check "no Qt 6 package is installed in the root" [ ! -s "$results/qt6-packages.txt" ]
in_root 'grep -E "^(CMAKE_BUILD_TYPE|HEVIK_QT|HEVIK_BENCH|HEVIK_TESTS|HEVIK_SANITIZE|CMAKE_CXX_FLAGS):" /root/hevik/build/CMakeCache.txt; g++ -dumpmachine; g++ -Q --help=target | grep -E "^ +-m(arch|tune|fpmath)=|^ +-msse2? "' \
  >"$results/configuration.txt" 2>&1 || true

# ------------------------------------------------ on a Pentium II model
phase "that Hevik on QEMU's Pentium II model (-cpu pentium2)"
set +e
in_root 'cd /root/hevik && XDG_RUNTIME_DIR=$(mktemp -d) xvfb-run -a -s "-screen 0 1024x768x24" \
  /usr/bin/qemu-i386-static -cpu pentium2 build/Hevik --simulate --quit-after=6 --screenshot=build/pentium2.png' \
  >"$results/pentium2.log" 2>&1
p2_rc=$?
set -e
shot=$results/pentium2.png
rm -f "$shot"
[ -s "$rootfs/root/hevik/build/pentium2.png" ] && cp "$rootfs/root/hevik/build/pentium2.png" "$shot"
check "it ends with status 0 (was $p2_rc; $results/pentium2.log)" [ "$p2_rc" = 0 ]
for name in Vcore Vio 5Volt 12Volt "Chip Temp"; do
  check "it prints the reading $name" grep -qF "$name" "$results/pentium2.log"
done
check "it saves a screenshot ($shot)" [ -s "$shot" ]
# The chart's traces: dots in the colour of the 12 V channel (magenta).
magenta=$(convert "$shot" -crop 320x190+150+40 +repage -fill black +opaque "#FF00FF" -fill white -opaque "#FF00FF" \
  -format "%[fx:int(mean*w*h)]" info: 2>/dev/null || echo 0)
check "the screenshot shows the chart's traces ($magenta magenta pixels)" [ "${magenta:-0}" -gt 10 ]
phase "done"
cat "$results/configuration.txt"
[ "$failures" = 0 ] || die "$failures check(s) failed"
echo "all checks passed; screenshots: $results/run-screenshot.png, $shot"
