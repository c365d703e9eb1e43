#!/usr/bin/env bash
# Renders the program's icon (app/desktop/icons/sfx-harvester.svg) into the
# PNG sizes the desktop's icon theme looks for. Run once after changing the
# SVG and commit the PNGs: the build itself needs no SVG renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
sfx_install_missing librsvg2-bin

icons="$root/app/desktop/icons"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$icons/sfx-harvester.svg" -o "$icons/${size}x${size}/sfx-harvester.png"
done
echo "icons: PNGs written under $icons"
