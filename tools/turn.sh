#!/usr/bin/env bash
# One turn of the knot (frame counters 0..255) as an animated GIF or WebP,
# streamed from the render tool into ffmpeg with no file per frame. The
# fourth byte of a pixel is not transparency: ffmpeg reads it as bgr0.
# Usage: tools/turn.sh MODE OUT.gif|OUT.webp [FRAMES [WIDTH]]
#   FRAMES  pictures in the animation, spread evenly over the turn (default 64)
#   WIDTH   picture width in pixels, height kept at 9:16 (default 400)
# SPINLAB_RENDER names the render tool (default: the release build's).
set -euo pipefail

usage() { echo "usage: tools/turn.sh MODE OUT.gif|OUT.webp [FRAMES [WIDTH]]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 4 ] || usage
mode=$1 out=$2 frames=${3:-64} width=${4:-400}
[[ $frames =~ ^[0-9]+$ ]] && [ "$frames" -ge 1 ] && [ "$frames" -le 256 ] ||
    { echo "turn.sh: FRAMES must be 1..256" >&2; exit 2; }
[[ $width =~ ^[0-9]+$ ]] && [ "$width" -ge 16 ] && [ "$width" -le 800 ] ||
    { echo "turn.sh: WIDTH must be 16..800" >&2; exit 2; }

here=$(cd "$(dirname "$0")/.." && pwd)
render=${SPINLAB_RENDER:-$here/build/release/tools/spinlab-render}
[ -x "$render" ] || { echo "turn.sh: $render missing (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
# The modes are the ones the tool lists.
modes=$("$render" --list-modes | awk '{ print $1 }')
grep -qx -- "$mode" <<<"$modes" ||
    { echo "turn.sh: MODE must be one of $(paste -sd' ' <<<"$modes")" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "turn.sh: ffmpeg missing (apt-get install ffmpeg)" >&2; exit 1; }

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

"$render" --mode "$mode" --frames 0..255 --color - |
    ffmpeg -hide_banner -loglevel error -y \
        -f rawvideo -pixel_format bgr0 -video_size 800x450 -framerate 25 -i - \
        -filter_complex "$filters" -r 25 "${codec[@]}" "$out"
