#!/usr/bin/env bash
# Installs the built program into a temporary prefix with `cmake --install`
# and checks the tree a desktop finds it by: the program, which starts; the
# menu entry, which desktop-file-validate accepts and whose Exec and Icon
# resolve under the prefix; the icon as SVG and as PNGs of the sizes their
# folders name.
#   installed_tree_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/applications/sfx-harvester.desktop"
[ -f "$entry" ] || fail "no menu entry at $entry"
if ! report=$(desktop-file-validate "$entry" 2>&1) || [ -n "$report" ]; then
  fail "desktop-file-validate: $report"
fi
grep -qx 'Name=Varnowe音效下载' "$entry" || fail "the entry's Name is not the window's title"
grep -qx 'Categories=Network;FileTransfer;' "$entry" || fail "the entry is not under Network;FileTransfer;"

program=$(sed -n 's/^Exec=//p' "$entry")
program=${program%% *}
[ -x "$prefix/bin/$program" ] || fail "Exec=$program names no program in $prefix/bin"

icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

# The installed program starts and keeps running until it is stopped; its
# record goes into a home of its own.
home="$prefix/home"
mkdir -p "$home"
chmod 700 "$home"  # Qt wants its runtime folder private
status=0
HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/$program" || status=$?
[ "$status" -eq 124 ] || fail "the installed program ended by itself with status $status"

if [ "$failures" -gt 0 ]; then
  echo "installed tree: $failures failure(s)"
  exit 1
fi
echo "installed tree: in order"
