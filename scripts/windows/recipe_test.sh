#!/usr/bin/env bash
# Runs the Windows recipe's file look-ups (scripts/windows/deps.sh) against an
# empty cache, as on a machine that never built it: every file a step needs
# must be fetched when missing and found when present, never assumed. apt is
# replaced by stand-ins that make small real packages, so this takes a second
# and needs no network. Run by scripts/test.sh.
set -euo pipefail
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export SFX_WIN_CACHE=$TMP/cache
# shellcheck source=scripts/windows/deps.sh
source "$ROOT/scripts/windows/deps.sh"
mkdir -p "$SRC" "$WORK"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
downloads=$TMP/downloads.log
: >"$downloads"

# A binary package holding the two Wine headers the Qt step takes.
make_wine_deb() {
  local tree=$TMP/deb-tree
  mkdir -p "$tree/DEBIAN" "$tree/usr/include/wine/wine/windows"
  printf 'Package: libwine-dev\nVersion: 8.0~repack-4\nArchitecture: amd64\nMaintainer: test <t@t>\nDescription: t\n' \
    >"$tree/DEBIAN/control"
  echo '/* wintab */' >"$tree/usr/include/wine/wine/windows/wintab.h"
  echo '/* pktdef */' >"$tree/usr/include/wine/wine/windows/pktdef.h"
  dpkg-deb -b "$tree" "$1" >/dev/null
}

# A source package NAME_VERSION.dsc in the current folder, named as apt names
# it (without the version's epoch).
make_source_package() {
  local name=$1 version=$2 tree=$TMP/srcpkg/$1-${2#*:}
  mkdir -p "$tree/debian/source"
  echo '1.0' >"$tree/debian/source/format"
  printf 'Source: %s\nMaintainer: test <t@t>\n\nPackage: %s\nArchitecture: any\nDescription: t\n' "$name" "$name" \
    >"$tree/debian/control"
  printf '%s (%s) unstable; urgency=low\n\n  * t\n\n -- test <t@t>  Thu, 01 Jan 2026 00:00:00 +0000\n' \
    "$name" "$version" >"$tree/debian/changelog"
  echo "upstream licence" >"$tree/COPYING"
  echo "copyright" >"$tree/debian/copyright"
  printf '#!/usr/bin/make -f\n' >"$tree/debian/rules"
  (cd "$TMP/srcpkg" && dpkg-source -b "$(basename "$tree")" >/dev/null 2>&1)
  cp "$TMP/srcpkg/${1}_${2#*:}".* .
}

apt-cache() {
  case "$1 $2" in
    "policy libwine-dev") printf 'libwine-dev:\n  Installed: (none)\n  Candidate: 8.0~repack-4\n' ;;
    *) command apt-cache "$@" ;;
  esac
}
apt-get() {
  local args=" $* "
  echo "$*" >>"$downloads"
  case $args in
    *" download "*" libwine-dev"*) make_wine_deb "$PWD/libwine-dev_8.0~repack-4_amd64.deb" ;;
    *" source "*" pcre2"*) make_source_package pcre2 1:10.42-1 ;;
    *) fail "unexpected apt-get $*" ;;
  esac
}

export -f apt-cache apt-get make_wine_deb make_source_package fail
export TMP downloads
# in_recipe FUNCTION ARGS...: runs a function of the recipe in a shell of its
# own, as the recipe runs it (errexit, pipefail), which a call inside || would
# not: there bash ignores errexit, so a failed look-up would go unnoticed.
in_recipe() {
  bash -c 'source "$1" && declare -gA VERSION=([pcre2]=1:10.42-1) && shift && "$@"' _ \
    "$ROOT/scripts/windows/deps.sh" "$@"
}

# the_file: exactly one file, else a message.
mkdir -p "$TMP/globs"
touch "$TMP/globs/a_1.deb" "$TMP/globs/b_1.deb" "$TMP/globs/b_2.deb"
[ "$(the_file "$TMP"/globs/a_*.deb)" = "$TMP/globs/a_1.deb" ] || fail "the_file misses the one match"
for pattern in "$TMP/globs/c_*.deb" "$TMP/globs/b_*.deb"; do
  # shellcheck disable=SC2086 # the glob is the point
  if message=$(the_file $pattern 2>&1); then
    fail "the_file accepts $pattern"
  elif [ -z "$message" ]; then
    fail "the_file fails on $pattern without a word"
  fi
done

# The Qt step's Wine headers: fetched into an empty cache, then reused.
qt=$TMP/qt
mkdir -p "$qt/src/src/3rdparty"
in_recipe mend_qt_wintab "$qt" || fail "mend_qt_wintab fails on an empty cache"
grep -q 'wintab' "$qt/src/src/3rdparty/wintab/wintab.h" 2>/dev/null || fail "wintab.h not made"
grep -q 'define API WINAPI' "$qt/src/src/3rdparty/wintab/wintab.h" 2>/dev/null || fail "wintab.h lacks its macros"
[ -f "$qt/src/src/3rdparty/wintab/pktdef.h" ] || fail "pktdef.h not copied"
in_recipe mend_qt_wintab "$qt" || fail "mend_qt_wintab fails with the package cached"
[ "$(grep -c download "$downloads")" -eq 1 ] || fail "libwine-dev fetched $(grep -c download "$downloads") times, not once"

# A source package: fetched into an empty cache and unpacked with its licences.
dir=$(in_recipe unpack pcre2) || fail "unpack fails on an empty cache"
[ -f "$dir/src/debian/control" ] || fail "the source is not unpacked"
[ "$(in_recipe unpack pcre2)" = "$dir" ] || fail "a second unpack gives another folder"
[ "$(grep -c source "$downloads")" -eq 1 ] || fail "the source fetched $(grep -c source "$downloads") times, not once"
rm -rf "${WORK:?}/pcre2"
in_recipe keep_licences pcre2 || fail "keep_licences fails once the unpacked source is gone"
[ -f "$PREFIX/share/licenses/pcre2-10.42-1/COPYING" ] || fail "the upstream licence is not kept"

if [ "$failures" -gt 0 ]; then
  echo "recipe_test: $failures failure(s)"
  exit 1
fi
echo "recipe_test: the Windows recipe's look-ups work on an empty cache"
