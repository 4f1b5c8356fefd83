#!/usr/bin/env bash
# The Debian package that CPack makes from the build tree passes Debian's own
# checkers: lintian without an error or a warning, the AppStream metainfo
# valid, the desktop entry valid, and the files a user looks for in place.
# The package is for the build's architecture (DEB_HOST_ARCH for a cross
# build, else this machine's) and depends on the Qt libraries of the major
# the build used (6 unless told).
# usage: tests/package.sh BUILD_DIR SOURCE_DIR [QT_MAJOR]
set -u
build=${1:?usage: $0 BUILD_DIR SOURCE_DIR [QT_MAJOR]}
src=${2:?usage: $0 BUILD_DIR SOURCE_DIR [QT_MAJOR]}
qt=${3:-6}
arch=${DEB_HOST_ARCH:-$(dpkg --print-architecture)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); return 1; fi
}

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
check "cpack made a package" [ -f "$deb" ]
check "for $arch" [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ]
depends=$(dpkg-deb -f "$deb" Depends)
needs=(fonts-ipafont-gothic "libqt${qt}widgets${qt}")
[ "$qt" = 5 ] && needs+=(libqt5x11extras5)  # Qt 6 reaches the X connection through its Gui library
for lib in "${needs[@]}"; do
  check "depending on $lib" grep -q "\b$lib\b" <<<"$depends"
done
check "lintian is there to judge the package" command -v lintian
lintian --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1
grep -v "running with root privileges" "$out/lintian.log"
check "lintian reports no error and no warning" bash -c "! grep -qE '^[EW]: ' '$out/lintian.log'"
check "the AppStream metainfo is valid" appstreamcli validate --no-net --pedantic \
  "$src/res/install/io.github.hevik.hevik.metainfo.xml"
check "the desktop entry is valid" desktop-file-validate "$src/res/install/hevik.desktop"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$out/files"
for f in ./usr/bin/Hevik ./usr/libexec/hevik/hevik-ports ./usr/share/man/man1/Hevik.1.gz \
  ./usr/share/doc/hevik/copyright ./usr/share/doc/hevik/changelog.gz ./usr/share/doc/hevik/hevik.html \
  ./usr/share/metainfo/io.github.hevik.hevik.metainfo.xml ./usr/share/applications/hevik.desktop; do
  check "the package holds $f" grep -qxF "$f" "$out/files"
done
icons=./usr/share/icons/hicolor
for size in 16 32 48 64 128 256; do
  check "the package holds the ${size} px icon" grep -qxF "$icons/${size}x${size}/apps/hevik.png" "$out/files"
done
check "and the scalable one" grep -qxF "$icons/scalable/apps/hevik.svg" "$out/files"
mkdir "$out/root" && dpkg-deb -x "$deb" "$out/root"
# Each icon is the pixel art of 16 or 32 pixels, each pixel a square block:
# the design scaled by a whole factor (a box filter repeats pixels exactly).
same_as_design() {  # same_as_design SIZE DESIGN_SIZE
  local icon=$out/root/$icons/$1x$1/apps/hevik.png design=$out/root/$icons/$2x$2/apps/hevik.png
  [ "$(identify -format %wx%h "$icon" 2>/dev/null)" = "$1x$1" ] || return 1
  convert "$design" -scale "$(($1 * 100 / $2))%" "$out/design-$1.png" &&
    [ "$(compare -metric AE "$out/design-$1.png" "$icon" null: 2>&1)" = 0 ]
}
for pair in 48:16 64:32 128:32 256:32; do
  check "the ${pair%:*} px icon is the ${pair#*:} px design in whole blocks" same_as_design "${pair%:*}" "${pair#*:}"
done
# The scalable icon, drawn by librsvg (as the desktop draws it), is the
# 32 px design at 32 px and its blocks at 256 px.
svg_as_design() {  # svg_as_design SIZE
  rsvg-convert -w "$1" -h "$1" "$out/root/$icons/scalable/apps/hevik.svg" -o "$out/svg-$1.png" &&
    [ "$(compare -metric AE "$out/svg-$1.png" "$out/root/$icons/$1x$1/apps/hevik.png" null: 2>&1)" = 0 ]
}
if command -v rsvg-convert >/dev/null; then
  for size in 32 256; do check "the scalable icon draws as the ${size} px one" svg_as_design "$size"; done
else
  echo "FAIL - rsvg-convert is missing (librsvg2-bin): the scalable icon cannot be judged"; failures=$((failures + 1))
fi
# The man page holds no control byte (a form feed where a font escape was
# meant shows as "BsourceR"), and its text shows no such leftover.
man=$out/root/usr/share/man/man1/Hevik.1.gz
no_control_byte() { ! zcat "$man" | grep -qP '[\x00-\x08\x0b\x0c\x0e-\x1f]'; }
check "the man page holds no control byte" no_control_byte
MANWIDTH=80 man -l "$man" 2>/dev/null | col -b >"$out/man.txt"
check "the man page renders ($(wc -l <"$out/man.txt") lines)" [ "$(wc -l <"$out/man.txt")" -gt 100 ]
leftovers=$(grep -oE '\bB[a-z]+R\b' "$out/man.txt" | sort -u | tr '\n' ' ')
check "and shows no font escape as letters (${leftovers:-none})" [ -z "$leftovers" ]
check "the port helper is the only program under libexec" [ "$(grep -c '^./usr/libexec/.*[^/]$' "$out/files")" = 1 ]
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
