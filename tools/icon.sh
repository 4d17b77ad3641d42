#!/usr/bin/env bash
# Makes the programs' icon from one frame of the render tool: mode 7, frame
# 20, cut to the knot and squared on black. Writes app/icons/spinlab.ico
# (256, 48, 32 and 16 pixels: the Windows programs' icon) and
# app/icons/spinlab.png (64 pixels: the page's favicon). Needs ImageMagick.
#   tools/icon.sh [RENDER_TOOL]
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build/release/tools/spinlab-render}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$tool" --mode 7 --frame 20 --png "$scratch/frame.png"
convert "$scratch/frame.png" -trim +repage "$scratch/knot.png"
read -r w h < <(identify -format "%w %h\n" "$scratch/knot.png")
side=$((w > h ? w : h))
convert "$scratch/knot.png" -gravity center -background black -extent "${side}x${side}" \
    -resize 256x256 "$scratch/square.png"
convert "$scratch/square.png" -define icon:auto-resize=256,48,32,16 app/icons/spinlab.ico
convert "$scratch/square.png" -resize 64x64 app/icons/spinlab.png
echo "wrote app/icons/spinlab.ico and app/icons/spinlab.png"
