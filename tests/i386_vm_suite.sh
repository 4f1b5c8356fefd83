#!/usr/bin/env bash
# The i386 build's test suite on Debian 12's own i386 kernel: qemu-system-i386
# emulates a Pentium II machine that boots linux-image-686 from a disk made
# of a Debian 12 i386 root (the one tests/i386_root.sh leaves), with what
# `scripts/setup.sh --tests` installs there and this project's files and its
# i386 build tree (scripts/build-i386.sh) at the same paths as here, so that
# tree's ctest files run unchanged. The guest runs `ctest` in the build tree
# as its only program (no system manager), then powers off; its log is
# printed here, with the time the suite took. The project's build/ there is
# that system's own (scripts/build.sh in the root, Qt 5), as the README's run
# command makes it on the box.
# Needs root (chroot, the disk image) and qemu-system-x86, and a kernel that
# runs the root's i386 programs for its set-up (natively, or through a static
# qemu-i386 registered with binfmt_misc's F flag).
#   tests/i386_vm_suite.sh [I386_ROOT [BUILD_I386_DIR [CTEST_OPTIONS...]]]
#   (/var/tmp/hevik-i386-root and build-i386 by default)
# HEVIK_VM_SMP (4) and HEVIK_VM_MEMORY (2047 MB) size the machine;
# HEVIK_VM_TIMEOUT (4800 s) bounds the guest's run.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
source_root=${1:-/var/tmp/hevik-i386-root}
build=$(cd "${2:-$project/build-i386}" && pwd)
shift 2 2>/dev/null || shift $#
smp=${HEVIK_VM_SMP:-4}
memory=${HEVIK_VM_MEMORY:-2047}
limit=${HEVIK_VM_TIMEOUT:-4800}
say() { echo "[$(date +%T)] $*"; }
die() { echo "i386_vm_suite: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root"
[ -x "$source_root/usr/bin/apt-get" ] || die "no Debian root at $source_root: make one with tests/i386_root.sh"
[ -f "$build/CTestTestfile.cmake" ] || die "no build tree at $build: bash scripts/build-i386.sh $build"
command -v qemu-system-i386 >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null

work=$(mktemp -d /var/tmp/hevik-i386-vm.XXXXXX)
root=$work/root
mounted_under() { awk -v r="$1" '$2 == r || index($2, r "/") == 1' /proc/mounts; }
cleanup() {
  local rc=$? m p
  set +e
  # The set-up's programs still running in the root (an interrupted apt-get)
  # would keep its mounts busy: they are ours, ended by id.
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  for m in dev sys proc; do mountpoint -q "$root/$m" && umount -R "$root/$m"; done
  if [ -z "$(mounted_under "$root")" ]; then rm -rf --one-file-system "$work"; else
    echo "i386_vm_suite: still mounted under $root, left $work" >&2; fi
  exit "$rc"
}
trap cleanup EXIT
start=$(date +%s)

say "the guest's root: a copy of $source_root, with the test packages and the 686 kernel"
cp -a "$source_root" "$root"
rm -rf "$root/usr/bin/qemu-i386-static" "$root/root/hevik"  # tests/i386_root.sh's emulator and copy
chroot "$root" /usr/bin/true 2>/dev/null || die "this kernel runs no i386 program, and the root's set-up runs its programs:
  register a static qemu-i386 for them with binfmt_misc's F flag first"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
# This project's files and the build tree, at the paths the tree names.
mkdir -p "$root$project"
git -C "$project" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$project/$f" ] && printf '%s\0' "$f"; done |
  tar -C "$project" --null -T - -cf - | tar -C "$root$project" -xf -
mkdir -p "$root$build"
tar -C "$build" --exclude=./Testing -cf - . | tar -C "$root$build" -xf -
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}
in_root "bash '$project/scripts/setup.sh' --tests && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq linux-image-686 qemu-user >/dev/null" \
  >"$work/setup.log" 2>&1 || { tail -n 30 "$work/setup.log"; die "installing in the root failed"; }
# The README's run command there builds into build/, as on the box itself;
# built here beforehand (natively, the same compiler), so the guest's run of
# it (desktop_newcomer) finds it up to date instead of compiling under the
# emulator for longer than the test's bound.
in_root "cd '$project' && bash scripts/build.sh --quiet" >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; die "the native build in the root failed"; }
qt6=$(in_root "dpkg-query -W -f='\${Package} ' 'libqt6*' 'qt6*' 2>/dev/null" || true)
[ -z "$qt6" ] || die "the test set-up installed Qt 6 on i386: $qt6"
kernel=$(ls "$root"/boot/vmlinuz-*-686 | tail -n1)
initrd=$(ls "$root"/boot/initrd.img-*-686 | tail -n1)
cp "$kernel" "$work/vmlinuz"
cp "$initrd" "$work/initrd"
for m in dev sys proc; do umount -R "$root/$m"; done

# The guest's only program: the suite, then power off.
ctest_options=$(printf '%q ' "$@")
cat >"$root/hevik-suite" <<SH
#!/bin/bash
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm; mount -t devpts devpts /dev/pts; mount -t tmpfs shm /dev/shm
mount -t tmpfs tmp /tmp; mount -t tmpfs run /run; mount -o remount,rw /
ip link set lo up 2>/dev/null || ifconfig lo 127.0.0.1 up
hostname hevik-i386
export HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export XDG_RUNTIME_DIR=/run/user/0; mkdir -p \$XDG_RUNTIME_DIR; chmod 700 \$XDG_RUNTIME_DIR
echo "HEVIK-GUEST: \$(uname -srm), \$(grep -m1 'model name' /proc/cpuinfo), flags: \$(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2)"
echo "HEVIK-GUEST: binfmt_misc: \$(ls /proc/sys/fs/binfmt_misc 2>/dev/null | tr '\n' ' ')"
t0=\$(date +%s)
cd "$build" && ctest --output-on-failure --timeout 900 $ctest_options >/ctest.log 2>&1
echo "HEVIK-GUEST: ctest status \$? after \$((\$(date +%s) - t0)) s"
cat /ctest.log
sync
echo HEVIK-GUEST-DONE
echo o >/proc/sysrq-trigger
sleep 5
poweroff -f
SH
chmod +x "$root/hevik-suite"

say "the disk image"
size_mb=$(( $(du -sm "$root" | cut -f1) + 2048 ))
mkfs.ext4 -q -F -L hevik-i386 -d "$root" "$work/disk.img" "${size_mb}M"
rm -rf --one-file-system "$root"
say "setting up took $(($(date +%s) - start)) s"

say "booting Debian 12's 686 kernel on a Pentium II (qemu-system-i386 -cpu pentium2, $smp processors, $memory MB)"
boot=$(date +%s)
set +e
timeout "$limit" qemu-system-i386 -cpu pentium2 -smp "$smp" -accel tcg,thread=multi -m "$memory" \
  -nographic -no-reboot -kernel "$work/vmlinuz" -initrd "$work/initrd" \
  -append "console=ttyS0 root=/dev/vda rw init=/hevik-suite panic=1 quiet" \
  -drive file="$work/disk.img",format=raw,if=virtio </dev/null >"$work/console.log" 2>&1
qemu_rc=$?
set -e
console=$project/build-i386-vm/console.log
mkdir -p "$(dirname "$console")"
tr -d '\r' <"$work/console.log" >"$console"
say "the guest ran $(($(date +%s) - boot)) s (qemu status $qemu_rc); console: $console"
sed -n '/HEVIK-GUEST:/,/HEVIK-GUEST-DONE/p' "$console"
grep -q HEVIK-GUEST-DONE "$console" || die "the guest did not finish the suite"
grep -q '^100% tests passed' "$console" || die "tests failed in the guest"
