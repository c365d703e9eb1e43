#!/usr/bin/env bash
# Renders the program's icon (app/desktop/icons/sfx-harvester.svg) into the
# PNG sizes the desktop's icon theme looks for, and the Windows program's
# .ico. Run once after changing the SVG and commit what it writes: the build
# itself needs no SVG renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
sfx_install_missing librsvg2-bin

icons="$root/app/desktop/icons"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$icons/sfx-harvester.svg" -o "$icons/${size}x${size}/sfx-harvester.png"
done
# The Windows program's icon: one .ico holding the PNGs of the sizes Windows
# shows (each entry a PNG, as Windows Vista and later read them).
python3 - "$icons" <<'PY'
import struct, sys
icons = sys.argv[1]
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(f"{icons}/{n}x{n}/sfx-harvester.png", "rb").read() for n in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for n, image in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
open(f"{icons}/sfx-harvester.ico", "wb").write(header + entries + b"".join(images))
PY
echo "icons: PNGs and the .ico written under $icons"
