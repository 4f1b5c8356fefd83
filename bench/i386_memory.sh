#!/usr/bin/env bash
# The i386 build's memory, read by an i386 kernel: qemu-system-i386 emulates
# a Pentium II machine (512 MB) that boots Debian 12's 686 kernel with a RAM
# root holding the i386 Hevik, the Qt floor (bench/bare_qt with one label in
# the Japanese face), busybox, and the libraries, Qt plugins and fonts they
# load. Both draw on this machine's Xvfb over the emulated network, with
# MIT-SHM off (a segment of the guest means nothing to this X server), so
# each holds its window's backing store in its own memory, as any Qt program
# does on a remote display. After SECONDS, both read their resident and
# anonymous memory from /proc inside the guest. Anonymous memory is what the
# amd64 figures call private dirty (the two are equal there, with files on a
# disk): in the guest every file lies in RAM, whose pages count as dirty
# once mapped, so private dirty would count the code of the libraries too.
# Its CPU figures would be the emulator's, so none are taken.
# Needs root once, to install qemu-system-x86 and cpio and to download Debian's i386
# kernel and static busybox (kept in ~/.cache/hevik-i386-vm).
# usage: bench/i386_memory.sh [SECONDS] [RUNS] [BUILD_I386_DIR]   (60 s, 2 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
span=${1:-60}; runs=${2:-2}; build=${3:-$root/build-i386}
for f in "$build/Hevik" "$build/bench/bare_qt"; do
  [ -x "$f" ] || { echo "no $f: build the i386 build first (scripts/build-i386.sh)"; exit 1; }
done
if ! command -v qemu-system-i386 >/dev/null || ! command -v cpio >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-system-x86 cpio >/dev/null
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/hevik-i386-vm
mkdir -p "$cache"
kernel_pkg=$(apt-cache depends linux-image-686:i386 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
kernel_pkg=${kernel_pkg%:i386}
if [ ! -e "$cache/$kernel_pkg/done" ]; then
  (cd "$cache" && apt-get download -q "$kernel_pkg:i386" busybox-static:i386 >/dev/null 2>&1)
  rm -rf "$cache/$kernel_pkg" "$cache/busybox"
  dpkg-deb -x "$cache/${kernel_pkg}"_*_i386.deb "$cache/$kernel_pkg"
  dpkg-deb -x "$cache"/busybox-static_*_i386.deb "$cache/busybox"
  touch "$cache/$kernel_pkg/done"
fi
vmlinuz=$(ls "$cache/$kernel_pkg"/boot/vmlinuz-*)
e1000=$(find "$cache/$kernel_pkg/lib/modules" -name e1000.ko)

work=$(mktemp -d)
xpid=""
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
rootfs=$work/root
mkdir -p "$rootfs"/{bin,lib,proc,sys,dev,tmp,root,run,etc,usr/lib/i386-linux-gnu,usr/share/fonts}

# The libraries a file needs, and theirs, from the i386 multiarch folders.
libdirs=(/lib/i386-linux-gnu /usr/lib/i386-linux-gnu)
declare -A copied=()
copy_needs() {
  local lib path
  for lib in $(objdump -p "$1" | awk '/NEEDED/ {print $2}'); do
    [ -n "${copied[$lib]:-}" ] && continue
    copied[$lib]=1
    path=""
    for d in "${libdirs[@]}"; do [ -e "$d/$lib" ] && { path=$d/$lib; break; }; done
    [ -n "$path" ] || { echo "no i386 $lib (needed by $1)"; exit 1; }
    cp -L "$path" "$rootfs/usr/lib/i386-linux-gnu/$lib"
    copy_needs "$path"
  done
}
# Without their debug sections, which are never loaded, so the root fits in RAM.
strip --strip-debug -o "$rootfs/bin/Hevik" "$build/Hevik"
strip --strip-debug -o "$rootfs/bin/bare_qt" "$build/bench/bare_qt"
cp "$cache/busybox/bin/busybox" "$rootfs/bin/busybox"
cp -L /lib/i386-linux-gnu/ld-linux.so.2 "$rootfs/lib/ld-linux.so.2"
copy_needs "$rootfs/bin/Hevik"
copy_needs "$rootfs/bin/bare_qt"
plugins=/usr/lib/i386-linux-gnu/qt5/plugins
for p in platforms/libqxcb.so platforminputcontexts/libcomposeplatforminputcontextplugin.so; do
  [ -e "$plugins/$p" ] || continue
  mkdir -p "$rootfs$plugins/$(dirname "$p")"
  cp "$plugins/$p" "$rootfs$plugins/$p"
  copy_needs "$plugins/$p"
done
cp "$e1000" "$rootfs/e1000.ko"
echo "root:x:0:0:root:/root:/bin/sh" >"$rootfs/etc/passwd"
echo "root:x:0:" >"$rootfs/etc/group"
# The faces the monitor draws, found by fontconfig as on a Debian desktop.
cp -r /etc/fonts "$rootfs/etc/fonts"
cp -rL /usr/share/fonts/truetype/dejavu /usr/share/fonts/opentype/ipafont-gothic "$rootfs/usr/share/fonts/"
cp -L /usr/share/fonts/truetype/fonts-japanese-gothic.ttf "$rootfs/usr/share/fonts/"

# The X server, reachable from the guest as 10.0.2.2 (qemu's user network).
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -listen tcp -ac -noreset >"$work/xvfb.log" 2>&1 &
xpid=$!
read -t 30 -u "$fd" display || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
exec {fd}>&-

cat >"$rootfs/init" <<SH
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev; mount -t tmpfs tmp /tmp
mkdir -p /dev/shm; mount -t tmpfs shm /dev/shm
insmod /e1000.ko
ip link set lo up; ip link set eth0 up
ip addr add 10.0.2.15/24 dev eth0; ip route add default via 10.0.2.2
export HOME=/root DISPLAY=10.0.2.2:$display LANG=C.UTF-8 QT_XCB_NO_MITSHM=1
export XDG_RUNTIME_DIR=/run/user; mkdir -p \$XDG_RUNTIME_DIR; chmod 700 \$XDG_RUNTIME_DIR
export LD_LIBRARY_PATH=/usr/lib/i386-linux-gnu
# The font cache is made once, by a first start, before anything is measured.
bare_qt 5 text >/dev/null 2>&1
for run in \$(seq $runs); do
  Hevik --simulate --quit-after=$((span + 20)) >/dev/null 2>&1 & h=\$!
  bare_qt $((span + 20)) text >/dev/null 2>&1 & f=\$!
  sleep $span
  for p in \$h \$f; do
    name=\$(basename \$(readlink /proc/\$p/exe))
    echo; echo "MEM \$run \$name \$(awk '/^Rss:/ {r=\$2} /^Anonymous:/ {d=\$2} END {print r, d}' /proc/\$p/smaps_rollup)"
    awk -v n=\$name -v r=\$run '/^[0-9a-f]+-/ {m = (\$6 == "") ? "[anon]" : \$6} /^Anonymous:/ {d[m] += \$2}
      END {for (m in d) if (d[m] >= 64) print "MAP", r, n, d[m], m}' /proc/\$p/smaps
  done
  kill \$h \$f; wait
done
echo DONE
poweroff -f
SH
chmod +x "$rootfs/init"
(cd "$rootfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/root.cpio.gz"

timeout $((runs * (span + 60) + 600)) qemu-system-i386 -cpu pentium2 -m 512 -nographic -no-reboot \
  -kernel "$vmlinuz" -initrd "$work/root.cpio.gz" -append "console=ttyS0 quiet panic=1 rdinit=/init" \
  -netdev user,id=n0 -device e1000,netdev=n0 </dev/null >"$work/console.log" 2>&1 || true
grep -q '^DONE' "$work/console.log" || { echo "the guest did not finish:"; tail -30 "$work/console.log"; exit 1; }

echo "| run | resident KiB: Hevik / floor | anonymous (private dirty) KiB: Hevik / floor | resident: Hevik / floor | anonymous: Hevik / floor |"
echo "|---|---|---|---|---|"
tr -d '\r' <"$work/console.log" | sed -n 's/.*\(MEM [0-9].*\)/\1/p; s/.*\(MAP [0-9].*\)/\1/p' >"$work/figures"
awk '/^MEM/ {if ($3 == "Hevik") {hr[$2] = $4; hd[$2] = $5} else {fr[$2] = $4; fd[$2] = $5}}
     END {for (r = 1; r in hr; r++) printf "| %d | %d / %d | %d / %d | %.3f | %.2f |\n", r, hr[r], fr[r], hd[r], fd[r], hr[r] / fr[r], hd[r] / fd[r]}' \
  "$work/figures"
echo
echo "Anonymous KiB by mapping (64 KiB or more), last run:"
awk -v last="$runs" '/^MAP/ && $2 == last {printf "  %-8s %6d %s\n", $3, $4, $5}' "$work/figures" | sort -k1,1 -k2,2rn
