#!/usr/bin/env bash
# Makes the pipeline guide's pictures of the things in the images that look
# like faults and are the design (docs/looks/): each a crop of one frame of
# the render tool, scaled up without smoothing. Needs ImageMagick.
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
# Mode 8's lines with an end outside the picture: the top edge of frame 0
# after three zoom presses, above as a picture twice the size draws it at
# half the zoom (the same scale, the same lines, none leaving it), below as
# the frame is drawn; a grey line marks the picture's top edge in both.
"$tool" --mode 8 --frame 0 --zoom-keys +++ --png "$scratch/drawn.png"
"$tool" --mode 8 --frame 0 --zoom 1.5 --zoom-keys +++ --size 1600x900 --png "$scratch/whole.png"
edge="line 0,39 319,39"
convert "$scratch/whole.png" -crop 320x150+640+185 +repage -stroke '#808080' -draw "$edge" \
    "$scratch/whole-crop.png"
convert "$scratch/drawn.png" -crop 320x110+240+0 +repage -background black -gravity south \
    -extent 320x150 -stroke '#808080' -draw "$edge" "$scratch/drawn-crop.png"
convert "$scratch/whole-crop.png" \( "$scratch/drawn-crop.png" -background '#404040' \
    -gravity north -splice 0x6 \) -append +repage -filter point -resize 150% -strip \
    docs/looks/clipped-lines.png
echo "wrote docs/looks/clipped-lines.png"
