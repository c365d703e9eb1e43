#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the program and the tests
# need, skipping those already present. Sourced by run.sh and test.sh.
set -euo pipefail

SFX_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libgl-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio pulseaudio
  libcurl4-openssl-dev libpcre2-dev libsqlite3-dev
  libgtest-dev libcpp-httplib-dev
  fonts-noto-cjk xvfb xauth openssl ca-certificates
  desktop-file-utils
  tinyproxy microsocks nginx
)

sfx_install_missing() {
  local missing=()
  for pkg in "${SFX_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# The compiler launcher of every build: ccache keeps compiled objects outside
# the repository (its default cache folder), so that a fresh clone on a warm
# machine compiles only what changed.
# Paths are taken relative to the clone and the build folder is not hashed,
# so a clone in another folder finds the same objects.
SFX_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G} CCACHE_NOHASHDIR=true
CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR

# sfx_build_release ROOT TARGET...: builds the program's targets without the
# tests in ROOT/build/release (shared by run.sh and screenshot.sh).
sfx_build_release() {
  local root=$1
  shift
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_TESTS=OFF "${SFX_LAUNCHER[@]}"
  cmake --build "$root/build/release" --target "$@"
}
