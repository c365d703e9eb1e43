#!/usr/bin/env bash
# The Windows x64 program, built on this Linux machine.
#
#   bash scripts/windows.sh        build/windows/sfx-harvester-win64.zip: the
#                                  program, the Qt and MinGW runtime DLLs it
#                                  needs, Qt's windows platform and style
#                                  plugins, and the licences of all of it;
#                                  beside it sfx-harvester-setup.exe, which
#                                  installs the same files
#   bash scripts/windows.sh test   both made afresh, every test suite of the
#                                  Linux test command built for Windows and
#                                  run under Wine, one small program per
#                                  library (scripts/windows/smoke.sh; a WAV
#                                  through Qt Multimedia), then the zip's program
#                                  opened under Wine on a virtual display,
#                                  and the setup program installed, started
#                                  and uninstalled there
#
# Both install what is missing and cross-build the libraries once into a
# cache outside the repository (scripts/windows/deps.sh); afterwards only the
# program and its tests are built.
set -euo pipefail
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/windows/common.sh
source "$ROOT/scripts/windows/common.sh"
# shellcheck source=scripts/deps.sh
source "$ROOT/scripts/deps.sh" # the compiler launcher
NAME=sfx-harvester-win64
MODE=${1:-package}
case $MODE in
  package | test) ;;
  *)
    echo "usage: bash scripts/windows.sh [test]" >&2
    exit 2
    ;;
esac

bash "$ROOT/scripts/windows/deps.sh"

# The program and its tests share one build folder, so that the second of the
# two commands builds only what the first did not; CTest runs the tests
# through Wine.
BUILD=$ROOT/build/windows
configure() {
  "$SFX_WIN_PREFIX/bin/qt-cmake" -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${SFX_LAUNCHER[@]}" \
    -DSFX_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/windows/wine-run.sh" >/dev/null
}

package() {
  configure
  nice -n 19 cmake --build "$BUILD" -j2 --target sfx-harvester

  local stage=$BUILD/stage/$NAME
  rm -rf "$BUILD/stage"
  mkdir -p "$stage/licenses"
  cp "$BUILD/app/sfx-harvester.exe" "$stage/"
  sfx_win_deploy "$stage" "$stage/sfx-harvester.exe"
  # Debug sections are half the size of the DLLs and of no use to users.
  find "$stage" -name '*.exe' -o -name '*.dll' | xargs "$SFX_WIN_TRIPLE-strip" --strip-unneeded

  cp -r "$SFX_WIN_PREFIX"/share/licenses/* "$stage/licenses/"
  local pkg
  for pkg in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev; do
    mkdir -p "$stage/licenses/$pkg"
    cp "/usr/share/doc/$pkg/copyright" "$stage/licenses/$pkg/debian-copyright"
  done
  cp "$ROOT/README.md" "$stage/"

  rm -f "$BUILD/$NAME.zip"
  (cd "$BUILD/stage" && cmake -E tar cf "../$NAME.zip" --format=zip "$NAME")
  echo "$BUILD/$NAME.zip: $(du -h "$BUILD/$NAME.zip" | cut -f1)"

  bash "$ROOT/scripts/windows/setup/build.sh" "$stage" "$(version)" "$(publisher)" "$BUILD/sfx-harvester-setup.exe"
}

# The project's version, and the placeholder the .deb names as its
# maintainer, both from the build's CMake cache.
version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt"; }
publisher() {
  local maintainer
  maintainer=$(sed -n 's/^SFX_PACKAGE_MAINTAINER:STRING=//p' "$BUILD/CMakeCache.txt")
  echo "${maintainer% <*}"
}

run_tests() {
  package
  nice -n 19 cmake --build "$BUILD" -j2

  WINEPREFIX=$(sfx_wine_prefix)
  export WINEPREFIX
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  # One Wine server for the whole run, so that each test starts at once
  # (after the one that made the prefix has ended).
  wineserver -w
  wineserver -p
  # The Qt tests draw on a virtual display (see windows/wine-run.sh).
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j 2 --timeout 900

  echo "==== the libraries under Wine, the sound's decode path among them"
  bash "$ROOT/scripts/windows/smoke.sh"

  echo "==== the zip's program under Wine"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$ROOT/scripts/windows/window_check.sh" "$BUILD/stage/$NAME/sfx-harvester.exe"
  echo "==== the setup program under Wine"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$ROOT/scripts/windows/setup_check.sh" \
    "$BUILD/sfx-harvester-setup.exe" "$BUILD/stage/$NAME" "$(version)"
}

if [ "$MODE" = package ]; then package; else run_tests; fi
