#!/usr/bin/env bash
# Builds the program in Release and packs it as a Debian package:
# build/package/sfx-harvester_VERSION_ARCH.deb. Install it with
#   sudo apt-get install ./build/package/sfx-harvester_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
sfx_install_missing

build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_TESTS=OFF "${SFX_LAUNCHER[@]}"
cmake --build "$build" --target sfx-harvester
(cd "$build" && cpack -G DEB)
ls "$build"/sfx-harvester_*.deb
