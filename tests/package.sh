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
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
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
check "the port helper is the only program under libexec" [ "$(grep -c '^./usr/libexec/.*[^/]$' "$out/files")" = 1 ]
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
