#!/usr/bin/env bash
# Builds one tiny program per cross-built library against the cache that
# deps.sh fills and runs each under Wine in a fresh prefix: PCRE2 JIT, curl
# with Schannel, GB18030 through ICU, SQLite, GoogleTest, and Qt showing a
# Chinese label on a virtual display. Exits non-zero when any check fails.
#
#   bash scripts/windows/smoke.sh [BUILD_DIR]   (default build/windows-smoke)
#
# Writes the Qt window's picture to BUILD_DIR/qt_label.png and, when the
# host has glibc's iconv, the GB18030 mappings of ICU and glibc to
# BUILD_DIR/gb18030-{icu,glibc}.txt with their differences in gb18030.diff.
# Needs Xvfb, fonts-noto-cjk for the Chinese glyphs and PulseAudio for the sound (deps.sh installs them).
set -euo pipefail
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/windows/common.sh
source "$ROOT/scripts/windows/common.sh"
BUILD=${1:-$ROOT/build/windows-smoke}
SMOKE=$ROOT/scripts/windows/smoke

mkdir -p "$BUILD"
configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$SFX_WIN_CACHE/mingw-w64-x86_64.cmake")
[ -x "$SFX_WIN_PREFIX/bin/qt-cmake" ] && configure=("$SFX_WIN_PREFIX/bin/qt-cmake")
"${configure[@]}" -S "$SMOKE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$SFX_WIN_PREFIX" \
  >"$BUILD.configure.log" 2>&1 || {
  cat "$BUILD.configure.log"
  exit 1
}
nice -n 19 cmake --build "$BUILD" -j2

programs=(pcre2_jit curl_schannel gb18030_icu sqlite_roundtrip gtest_runs)
[ -f "$BUILD/qt_label.exe" ] && programs+=(qt_label qt_sound)
exes=()
for p in "${programs[@]}"; do exes+=("$BUILD/$p.exe"); done
sfx_win_deploy "$BUILD" "${exes[@]}"

WINEPREFIX=$(sfx_wine_prefix)
export WINEPREFIX WINEDEBUG=-all
trap 'rm -rf "$WINEPREFIX"' EXIT

failed=0
run() {
  local name=$1
  shift
  echo "-- $name"
  if ! (cd "$BUILD" && timeout 120 "$@"); then
    echo "FAIL: $name"
    failed=1
  fi
  # A wine server started without a display would be joined by the next program, and a window program's
  # wine then never returns: each program gets a server of its own.
  wineserver -w
}
for p in pcre2_jit curl_schannel sqlite_roundtrip gtest_runs; do run "$p" wine "$p.exe"; done
if [ -f "$BUILD/qt_label.exe" ]; then
  run qt_label xvfb-run -a -s "-screen 0 1024x768x24" wine qt_label.exe qt_label.png
else
  echo "FAIL: qt_label not built (no cross Qt in $SFX_WIN_PREFIX)"
  failed=1
fi

# Sound needs an audio server for Wine's PulseAudio driver: one with a null sink, of this run's own.
sound_check() {
  local runtime=$BUILD/pulse status=0
  mkdir -p "$runtime"
  XDG_RUNTIME_DIR=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -L module-null-sink \
    -L "module-native-protocol-unix socket=$runtime/sock auth-anonymous=1" >"$BUILD/pulse.log" 2>&1 &
  local server=$!
  for _ in $(seq 50); do [ -S "$runtime/sock" ] && break || sleep 0.1; done
  # Wine 8.0's Media Foundation loads no file URL here (E_POINTER from its source resolver) and, from a byte
  # stream, parses the WAV but finds no path to its audio renderer: the file URL is only reported, the byte
  # stream must load at least.
  echo "-- qt_sound (file URL, then byte stream)"
  for how in url --device; do
    status=0
    (cd "$BUILD" && PULSE_SERVER=unix:$runtime/sock timeout 60 xvfb-run -a wine qt_sound.exe $how) || status=$?
    wineserver -w
    case $how/$status in
      */0) ;;
      */3) echo "-- qt_sound $how: loaded with its length (the decode path), not played" ;;
      url/*) echo "-- qt_sound url: not loaded" ;;
      *) echo "FAIL: qt_sound $how" && failed=1 ;;
    esac
  done
  kill "$server" 2>/dev/null || true
}
[ -f "$BUILD/qt_sound.exe" ] && sound_check

# The Linux build converts with glibc's iconv: the whole mapping through both, and where they differ.
run gb18030_icu wine gb18030_icu.exe gb18030-icu.txt
if g++ -std=c++20 -O2 "$SMOKE/gb18030_dump.cpp" "$SMOKE/gb18030_iconv.cpp" -o "$BUILD/gb18030_glibc"; then
  run gb18030_glibc "$BUILD/gb18030_glibc" "$BUILD/gb18030-glibc.txt"
  diff "$BUILD/gb18030-glibc.txt" "$BUILD/gb18030-icu.txt" >"$BUILD/gb18030.diff" || true
  echo "-- GB18030 mapping, glibc vs ICU: $(grep -c '^<' "$BUILD/gb18030.diff") lines differ ($BUILD/gb18030.diff)"
fi

echo "-- DLLs beside the programs:"
(cd "$BUILD" && find . -name "*.dll" | sort)
exit $failed
