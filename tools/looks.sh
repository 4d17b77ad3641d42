#!/usr/bin/env bash
# Makes the pipeline guide's pictures of the three things in the images that
# look like faults and are the design (docs/looks/): each a crop of one
# frame of the render tool, scaled up without smoothing. Needs ImageMagick.
#   tools/looks.sh [RENDER_TOOL]
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build/release/tools/spinlab-render}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p docs/looks
# NAME MODE FRAME ZOOM_KEYS CROP(WxH+X+Y) SCALE
while read -r name mode frame keys crop scale; do
    args=(--mode "$mode" --frame "$frame" --png "$scratch/$name.png")
    [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
    "$tool" "${args[@]}"
    convert "$scratch/$name.png" -crop "$crop" +repage -filter point -resize "$scale" "docs/looks/$name.png"
    echo "wrote docs/looks/$name.png"
done <<'LOOKS'
seam 4 0 - 180x300+310+80 150%
spot-edge 2 96 - 260x200+100+20 150%
specks 7 224 +++++ 160x120+420+310 300%
LOOKS
