#!/usr/bin/env bash
# Makes the programs' icons from their one source, app/icons/spinlab.svg (a
# trefoil, the torus knot the programs draw), all with transparency: the
# desktop's icon at each size of the hicolor theme,
# app/icons/hicolor/SIZExSIZE/apps/spinlab.png (the 64-pixel one is also the
# page's favicon), and the Windows programs' app/icons/spinlab.ico (256, 48,
# 32 and 16 pixels). The results are committed, so that no build needs the
# tools: rsvg-convert (librsvg2-bin) and ImageMagick.
#   tools/icon.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source=app/icons/spinlab.svg
sizes=(16 22 24 32 48 64 128 256)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for size in "${sizes[@]}"; do
    folder="app/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$folder"
    rsvg-convert --width "$size" --height "$size" "$source" --output "$scratch/$size.png"
    # The PNG as rsvg-convert writes it (RGBA), with nothing that changes
    # from run to run.
    convert "$scratch/$size.png" -strip "PNG32:$folder/spinlab.png"
    echo "wrote $folder/spinlab.png"
done
convert "$scratch/256.png" "$scratch/48.png" "$scratch/32.png" "$scratch/16.png" "$scratch/bmp.ico"
# ImageMagick stores every image as a bitmap; the 256-pixel one goes in as
# its PNG (as Windows stores it), a fifth the size.
python3 - "$scratch/bmp.ico" app/icons/hicolor/256x256/apps/spinlab.png app/icons/spinlab.ico <<'ICO'
import struct, sys
ico = open(sys.argv[1], "rb").read()
png = open(sys.argv[2], "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
entries = [list(struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)) for i in range(count)]
images = [png if e[0] == 0 else ico[e[7]:e[7] + e[6]] for e in entries]
offset = 6 + 16 * count
header = struct.pack("<HHH", 0, 1, count)
for entry, image in zip(entries, images):
    entry[6], entry[7] = len(image), offset
    header += struct.pack("<BBBBHHII", *entry)
    offset += len(image)
open(sys.argv[3], "wb").write(header + b"".join(images))
ICO
echo "wrote app/icons/spinlab.ico"
