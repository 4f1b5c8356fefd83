#!/usr/bin/env bash
# The Debian package that CPack makes from the build tree passes Debian's own
# checkers: lintian without an error or a warning, the AppStream metainfo
# valid, the desktop entry valid, and the files a user looks for in place.
# usage: tests/package.sh BUILD_DIR SOURCE_DIR
set -u
build=${1:?usage: $0 BUILD_DIR SOURCE_DIR}
src=${2:?usage: $0 BUILD_DIR SOURCE_DIR}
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
