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
# qemu-i386, registered with binfmt_misc with the F flag (the kernel holds
# the emulator open, so it works inside the root). The entry is made in a
# binfmt_misc instance of the run's own (a user and mount namespace, Linux
# 6.7 and later), so the machine's own i386 programs and its entries are
# left as they are; an older kernel gets a machine-wide entry for the run's
# time, removed on exit. HEVIK_ROOT_EMULATE=1 runs the root through the
# emulator even on a kernel that runs i386 programs (private instance
# only). It must be QEMU 8 or later: Debian 12's own 7.2 aborts CMake's
# autogen in an i386 root ("Resource deadlock avoided"), so the emulator
# comes from bookworm-backports (enabled here if it is not).
#
# Needs root. Leaves the root in ROOT_DIR (made anew each run) and the logs and
# screenshots in RESULTS_DIR. Every mount under the root is undone on exit.
# HEVIK_ROOT_CPUS (a taskset list, e.g. 0-7) limits the processors it uses.
#   tests/i386_root.sh [ROOT_DIR [RESULTS_DIR]]
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
self=$project/tests/$(basename "$0")
suite=bookworm
entry=hevik-i386-root   # our own binfmt_misc entry
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

say() { echo "[$(date +%T)] $*"; }
die() { echo "i386_root: $*" >&2; exit 1; }
phase() {  # phase NAME: prints how long the phase before it took
  local now; now=$(date +%s)
  [ -z "${phase_name:-}" ] || say "$phase_name: $((now - phase_start)) s"
  phase_name=$1; phase_start=$now
  say "$1"
}
register_qemu() {  # register_qemu BINFMT_DIR: the i386 entry, flag F
  printf "%b" ":$entry:M::$magic:$mask:$qemu:F" >"$1/register"
}
mounted_under() { awk -v r="$1" '$2 == r || index($2, r "/") == 1' /proc/mounts; }

# ============================================================================
# In the root, from debootstrap's second stage to the checks. Run by the
# part below, in the run's own namespaces when it brings its own binfmt_misc.
inside() {
  if [ "$mode" = private ]; then
    # This namespace's own /proc (its processes) and binfmt_misc instance.
    mount -t proc proc /proc 2>/dev/null || exit 3
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || exit 3
    register_qemu /proc/sys/fs/binfmt_misc
    chroot "$rootfs" /usr/bin/true || die "i386 programs do not run in the root, even through $qemu"
    say "i386 programs run through $qemu (binfmt_misc entry $entry of this run's own instance)"
  fi

  phase "debootstrap, second stage (i386 programs in the root)"
  # In a user namespace no device node can be made: debootstrap is told it
  # runs in a container (the first stage made the nodes), so it does not try.
  local container=""
  [ "$mode" != private ] || container=lxc
  container=$container chroot "$rootfs" /debootstrap/debootstrap --second-stage >"$results/debootstrap2.log" 2>&1 ||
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
  copy_project

  phase "the README's run command in the root: bash scripts/run.sh"
  local run_start rc
  run_start=$(date +%s)
  set +e
  in_root 'cd /root/hevik && bash scripts/run.sh' >"$results/run.log" 2>&1
  rc=$?
  set -e
  say "bash scripts/run.sh: status $rc after $(($(date +%s) - run_start)) s ($results/run.log)"
  check_run "$rc"

  phase "that Hevik on QEMU's Pentium II model (-cpu pentium2)"
  set +e
  in_root 'cd /root/hevik && XDG_RUNTIME_DIR=$(mktemp -d) xvfb-run -a -s "-screen 0 1024x768x24" \
    /usr/bin/qemu-i386-static -cpu pentium2 build/Hevik --simulate --quit-after=6 --screenshot=build/pentium2.png' \
    >"$results/pentium2.log" 2>&1
  rc=$?
  set -e
  check_pentium2 "$rc"
  phase "done"
  cat "$results/configuration.txt"
  [ "$failures" = 0 ] || die "$failures check(s) failed"
  echo "all checks passed; screenshots: $results/run-screenshot.png, $results/pentium2.png"
}

cleanup() {  # on any exit, of either part
  local rc=$? p m
  set +e
  # Programs left running inside the root (a stray Xvfb or D-Bus daemon)
  # would keep its mounts busy: they are ours, ended by id.
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$rootfs" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  # In a user namespace the mounts under an rbind are locked to it: they go
  # only with it, detached at once.
  for m in dev sys proc; do
    mountpoint -q "$rootfs/$m" && { umount -R "$rootfs/$m" 2>/dev/null || umount -l "$rootfs/$m"; }
  done
  [ -z "$(mounted_under "$rootfs")" ] || { echo "i386_root: still mounted under $rootfs:" >&2; mounted_under "$rootfs" >&2; }
  [ -z "${ns_pid:-}" ] || kill "$ns_pid" 2>/dev/null
  ${global_entry:-false} && [ -e "$binfmt/$entry" ] && echo -1 >"$binfmt/$entry"
  [ -z "${start:-}" ] || say "total: $(($(date +%s) - start)) s, status $rc"
  exit "$rc"
}

copy_project() {  # the project's files as a clone holds them, with changes not yet committed
  mkdir -p "$rootfs/root/hevik"
  if git -C "$project" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$project" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$project/$f" ] && printf '%s\0' "$f"; done |
      tar -C "$project" --null -T - -cf - | tar -C "$rootfs/root/hevik" -xf -
  else
    tar -C "$project" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$rootfs/root/hevik" -xf -
  fi
}

in_root() {  # in_root COMMAND: a root shell in the root, no display
  ${HEVIK_ROOT_CPUS:+taskset -c "$HEVIK_ROOT_CPUS"} chroot "$rootfs" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

failures=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

check_run() {  # check_run STATUS
  local build=$rootfs/root/hevik/build
  check "the run command ends with status 0 (was $1)" [ "$1" = 0 ]
  check "it says it builds with Qt 5, for the i386 target" grep -q "Building with Qt 5, chosen for the i386 target" "$results/run.log"
  check "it prints the readings" grep -q "Chip Temp" "$results/run.log"
  check "it leaves a screenshot" [ -s "$build/hevik-screenshot.png" ]
  [ -s "$build/hevik-screenshot.png" ] && cp "$build/hevik-screenshot.png" "$results/run-screenshot.png"
  readelf -d "$build/Hevik" >"$results/readelf.txt" 2>&1 || true
  check "Hevik links Qt 5 (readelf -d: libQt5Widgets.so.5)" grep -q 'NEEDED.*\[libQt5Widgets\.so\.5\]' "$results/readelf.txt"
  check "and no Qt 6" bash -c "! grep -q 'NEEDED.*libQt6' '$results/readelf.txt'"
  in_root "dpkg-query -W -f='\${Package}\n' 'libqt6*' 'qt6*' 2>/dev/null" >"$results/qt6-packages.txt" || true
  check "no Qt 6 package is installed in the root" [ ! -s "$results/qt6-packages.txt" ]
  in_root 'grep -E "^(CMAKE_BUILD_TYPE|HEVIK_QT|HEVIK_BENCH|HEVIK_TESTS|HEVIK_SANITIZE|CMAKE_CXX_FLAGS):" /root/hevik/build/CMakeCache.txt; g++ -dumpmachine; g++ -Q --help=target | grep -E "^ +-m(arch|tune|fpmath)=|^ +-msse2? "' \
    >"$results/configuration.txt" 2>&1 || true
}

check_pentium2() {  # check_pentium2 STATUS
  local shot=$results/pentium2.png name magenta
  rm -f "$shot"
  [ -s "$rootfs/root/hevik/build/pentium2.png" ] && cp "$rootfs/root/hevik/build/pentium2.png" "$shot"
  check "it ends with status 0 (was $1; $results/pentium2.log)" [ "$1" = 0 ]
  for name in Vcore Vio 5Volt 12Volt "Chip Temp"; do
    check "it prints the reading $name" grep -qF "$name" "$results/pentium2.log"
  done
  check "it saves a screenshot ($shot)" [ -s "$shot" ]
  # The chart's traces: dots in the colour of the 12 V channel (magenta).
  magenta=$(convert "$shot" -crop 320x190+150+40 +repage -fill black +opaque "#FF00FF" -fill white -opaque "#FF00FF" \
    -format "%[fx:int(mean*w*h)]" info: 2>/dev/null || echo 0)
  check "the screenshot shows the chart's traces ($magenta magenta pixels)" [ "${magenta:-0}" -gt 10 ]
}

if [ "${1:-}" = --inside ]; then  # the part below, in the run's own namespaces
  trap cleanup EXIT
  until [ -n "$(cat /proc/self/uid_map)" ]; do sleep 0.05; done
  inside
  exit
fi

# ============================================================================
# On the machine: its tools, the first stage, and where the rest runs.
rootfs=${1:-/var/tmp/hevik-i386-root}
results=${2:-$project/build-i386-root}
binfmt=/proc/sys/fs/binfmt_misc
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot, mounts)"
[ "$(dpkg --print-architecture)" = amd64 ] || die "runs on an amd64 Debian 12 machine"
case $rootfs in /|/usr|/var|/tmp|/var/tmp|/home|/root) die "$rootfs is no place for a throw-away root" ;; esac
mkdir -p "$results"
results=$(cd "$results" && pwd)
start=$(date +%s)
global_entry=false
ns_pid=""
trap cleanup EXIT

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
if ! command -v debootstrap >/dev/null || [ -z "$(qemu_major)" ] || [ "$(qemu_major)" -lt 8 ]; then
  apt-get update -qq
  apt-cache policy qemu-user-static | sed -n '1,4p'
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -t "$suite-backports" qemu-user-static >/dev/null
fi
qemu=$(readlink -f /usr/bin/qemu-i386-static)
[ -x "$qemu" ] || die "no /usr/bin/qemu-i386-static"
readelf -l "$qemu" | grep -q 'Requesting program interpreter' && die "$qemu is not static: it cannot run inside the root"
say "emulator: $("$qemu" --version | head -n1) ($qemu)"

phase "debootstrap, first stage ($suite i386 into $rootfs)"
if [ -e "$rootfs" ]; then
  [ -z "$(mounted_under "$rootfs")" ] || die "something is mounted under $rootfs; not removing it"
  rm -rf --one-file-system "$rootfs"
fi
debootstrap --foreign --arch=i386 $suite "$rootfs" "$mirror" >"$results/debootstrap1.log" 2>&1 ||
  { tail -n 20 "$results/debootstrap1.log"; die "debootstrap's first stage failed ($results/debootstrap1.log)"; }

# The emulator, inside the root: for the Pentium II run, and for any of the
# machine's entries without the F flag, whose interpreter the kernel looks
# up inside the root.
install -m 755 "$qemu" "$rootfs/usr/bin/qemu-i386-static"
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
for e in "$binfmt"/*; do
  [ -f "$e" ] && grep -q '^magic 7f454c4601010100000000000000000002000300' "$e" 2>/dev/null || continue
  grep -q '^flags:.*F' "$e" && continue
  interp=$(sed -n 's/^interpreter //p' "$e")
  [ -e "$rootfs$interp" ] || install -D -m 755 "$qemu" "$rootfs$interp"
done

# Where the rest runs: as it is where the kernel runs i386 programs, else
# (or with HEVIK_ROOT_EMULATE=1) in a user and mount namespace of its own
# with its own binfmt_misc instance; a kernel without those gets a
# machine-wide entry for the run's time.
export project self rootfs results mirror security qemu entry suite phase_name phase_start
if [ "${HEVIK_ROOT_EMULATE:-0}" != 1 ] && chroot "$rootfs" /usr/bin/true 2>/dev/null; then
  through=$(grep -l '^magic 7f454c4601010100000000000000000002000300' "$binfmt"/* 2>/dev/null | head -n1 || true)
  if [ -n "$through" ] && grep -qx enabled "$through"; then
    say "i386 programs run in the root through the machine's binfmt_misc entry $(basename "$through") ($qemu copied in)"
  else
    say "this kernel runs i386 programs itself"
  fi
  mode=host inside
  exit
fi
say "i386 programs through $qemu, in a binfmt_misc instance of this run's own"
set +e
mode=private unshare --user --mount --pid --fork --kill-child -- bash "$self" --inside &
ns_pid=$!
until [ "$(readlink /proc/$ns_pid/ns/user 2>/dev/null)" != "$(readlink /proc/self/ns/user)" ]; do
  kill -0 "$ns_pid" 2>/dev/null || break
  sleep 0.05
done
echo "0 0 4294967295" >"/proc/$ns_pid/uid_map" && echo "0 0 4294967295" >"/proc/$ns_pid/gid_map"
wait "$ns_pid"
rc=$?
ns_pid=""
set -e
[ "$rc" = 3 ] || exit "$rc"
[ "${HEVIK_ROOT_EMULATE:-0}" != 1 ] || die "HEVIK_ROOT_EMULATE=1 needs binfmt_misc instances of its own (Linux 6.7 or later)"
say "this kernel has no binfmt_misc instance for a namespace: registering $qemu machine-wide for the run (entry $entry, flag F)"
register_qemu "$binfmt"
global_entry=true
chroot "$rootfs" /usr/bin/true || die "i386 programs do not run in the root, even through $qemu"
mode=host inside
