#!/usr/bin/env bash
# One turn of the knot (frame counters 0..255) as an animated GIF or WebP,
# streamed from the render tool into ffmpeg with no file per frame. The
# fourth byte of a pixel is not transparency: ffmpeg reads it as bgr0.
# Usage: tools/turn.sh [--size WxH] MODE OUT.gif|OUT.webp [FRAMES [WIDTH]]
#   --size  the picture the render tool draws (default 800x450)
#   FRAMES  pictures in the animation, spread evenly over the turn (default 64)
#   WIDTH   the animation's width in pixels, 16 up to the picture's, its
#           height in the picture's proportion (default half the picture's)
# SPINLAB_RENDER names the render tool (default: the release build's).
set -euo pipefail

usage() {
    echo "usage: tools/turn.sh [--size WxH] MODE OUT.gif|OUT.webp [FRAMES [WIDTH]]" >&2
    exit 2
}
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    sed -n 's/^# \{0,1\}//; 5,10p' "$0"
    exit 0
fi
size=800x450
if [ "${1:-}" = --size ]; then
    [ $# -ge 2 ] || usage
    size=$2
    shift 2
fi
[ $# -ge 2 ] && [ $# -le 4 ] || usage
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "turn.sh: --size must be WIDTHxHEIGHT" >&2; exit 2; }
picture_width=$((10#${BASH_REMATCH[1]}))
half=$((picture_width / 2 >= 16 ? picture_width / 2 : picture_width))
mode=$1 out=$2 frames=${3:-64} width=${4:-$half}
[[ $frames =~ ^[0-9]+$ ]] && [ "$frames" -ge 1 ] && [ "$frames" -le 256 ] ||
    { echo "turn.sh: FRAMES must be 1..256" >&2; exit 2; }

here=$(cd "$(dirname "$0")/.." && pwd)
render=${SPINLAB_RENDER:-$here/build/release/tools/spinlab-render}
[ -x "$render" ] || { echo "turn.sh: $render missing (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
# The modes are the ones the tool lists.
modes=$("$render" --list-modes | awk '{ print $1 }')
grep -qx -- "$mode" <<<"$modes" ||
    { echo "turn.sh: MODE must be one of $(paste -sd' ' <<<"$modes")" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "turn.sh: ffmpeg missing (apt-get install ffmpeg)" >&2; exit 1; }
# A size the tool refuses, in the tool's words, before ffmpeg waits on it.
"$render" --size "$size" --frame 0 --hash >/dev/null
[[ $width =~ ^[0-9]+$ ]] && [ "$width" -ge 16 ] && [ "$width" -le "$picture_width" ] ||
    { echo "turn.sh: WIDTH must be 16..$picture_width" >&2; exit 2; }

# Frame n is kept when n * FRAMES mod 256 < FRAMES: exactly one n in each of
# the FRAMES equal slices of the turn.
keep="select='lt(mod(n*$frames\,256)\,$frames)',setpts=N/(25*TB)"
scale="scale=$width:-1:flags=area"
case $out in
    *.gif)
        # One palette for the whole turn, from the frames themselves.
        filters="$keep,$scale,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=bayer:bayer_scale=3"
        codec=(-c:v gif -loop 0) ;;
    *.webp)
        filters="$keep,$scale"
        codec=(-c:v libwebp_anim -lossless 0 -quality 70 -loop 0) ;;
    *) echo "turn.sh: OUT must end in .gif or .webp" >&2; exit 2 ;;
esac

"$render" --mode "$mode" --size "$size" --frames 0..255 --color - |
    ffmpeg -hide_banner -loglevel error -y \
        -f rawvideo -pixel_format bgr0 -video_size "$size" -framerate 25 -i - \
        -filter_complex "$filters" -r 25 "${codec[@]}" "$out"
