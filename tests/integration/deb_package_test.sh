#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree, and it holds the
# two programs, the content, the desktop entry and the icon under /usr.
set -u
BUILD=${1:?usage: deb_package_test.sh path/to/build-tree}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*"
  cat "$WORK"/*.out
  exit 1
}
(cd "$WORK" && cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK") >"$WORK/cpack.out" 2>&1 ||
  fail "cpack failed"
DEB=$(ls "$WORK"/*.deb 2>/dev/null | head -n 1)
[[ -n "$DEB" ]] || fail "no .deb was made"
dpkg-deb -c "$DEB" >"$WORK/contents.out" || fail "dpkg-deb cannot list $DEB"
for file in ./usr/bin/game ./usr/share/brassmoor/GFX/TexTable.dat ./usr/share/brassmoor/Maps/Save2.bmm \
  ./usr/share/brassmoor/Players/Default.plr ./usr/share/applications/brassmoor.desktop \
  ./usr/share/icons/hicolor/scalable/apps/brassmoor.svg; do
  grep -q " $file\$" "$WORK/contents.out" || fail "the package lacks $file"
done
if grep -q "BRASSMOOR_BUILD_FRONTEND:BOOL=ON" "$BUILD/CMakeCache.txt"; then
  grep -q " ./usr/bin/frontend\$" "$WORK/contents.out" || fail "the package lacks the launcher"
fi
dpkg-deb -f "$DEB" Package Version Depends
echo "PASS: $(basename "$DEB") lists $(wc -l <"$WORK/contents.out") entries"
