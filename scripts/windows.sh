#!/usr/bin/env bash
# Builds the Windows x64 program on this Linux machine and packs it for users:
# build/windows/sfx-harvester-win64.zip holds the program, the Qt and MinGW
# runtime DLLs it needs, Qt's windows platform plugin, and the licences of
# everything in it. The libraries are cross-built once into a cache by
# scripts/windows/deps.sh (see there); afterwards only the program is built.
#
#   bash scripts/windows.sh
set -euo pipefail
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/windows/common.sh
source "$ROOT/scripts/windows/common.sh"
BUILD=$ROOT/build/windows
NAME=sfx-harvester-win64

bash "$ROOT/scripts/windows/deps.sh"

"$SFX_WIN_PREFIX/bin/qt-cmake" -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_TESTS=OFF
nice -n 19 cmake --build "$BUILD" -j2 --target sfx-harvester

stage=$BUILD/stage/$NAME
rm -rf "$BUILD/stage"
mkdir -p "$stage/licenses"
cp "$BUILD/app/sfx-harvester.exe" "$stage/"
sfx_win_deploy "$stage" "$stage/sfx-harvester.exe"
# Debug sections are half the size of the DLLs and of no use to users.
find "$stage" -name '*.exe' -o -name '*.dll' | xargs "$SFX_WIN_TRIPLE-strip" --strip-unneeded

cp -r "$SFX_WIN_PREFIX"/share/licenses/* "$stage/licenses/"
for pkg in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev; do
  mkdir -p "$stage/licenses/$pkg"
  cp "/usr/share/doc/$pkg/copyright" "$stage/licenses/$pkg/debian-copyright"
done
cp "$ROOT/README.md" "$stage/"

rm -f "$BUILD/$NAME.zip"
(cd "$BUILD/stage" && cmake -E tar cf "../$NAME.zip" --format=zip "$NAME")
echo "$BUILD/$NAME.zip: $(du -h "$BUILD/$NAME.zip" | cut -f1)"
