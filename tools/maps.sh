#!/usr/bin/env bash
# The four maps every colour comes from, as pictures for the pipeline guide:
# once for the stored lights and once after one Tab press with SEED.
# Usage: tools/maps.sh [OUTDIR [SEED]]   (default docs/maps and 4242)
# Writes OUTDIR/stored/*.png and OUTDIR/tab-SEED/*.png: light_sphere,
# light_spot, stripes (RGB) and bump (grey), 512 x 512 each.
# SPINLAB_RENDER names the render tool (default: the release build's).
set -euo pipefail

[ $# -le 2 ] || { echo "usage: tools/maps.sh [OUTDIR [SEED]]" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/maps} seed=${2:-4242}
[[ $seed =~ ^[0-9]+$ ]] && [ "$seed" -le 65535 ] || { echo "maps.sh: SEED must be 0..65535" >&2; exit 2; }
render=${SPINLAB_RENDER:-$here/build/release/tools/spinlab-render}
[ -x "$render" ] || { echo "maps.sh: $render missing (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
make_set() {  # name, then the tool's Tab options
    local name=$1
    shift
    "$render" --maps "$scratch/$name" --maps-png "$@"
    mkdir -p "$out/$name"
    cp "$scratch/$name"/*.png "$out/$name/"
}
make_set stored
make_set "tab-$seed" --tab "$seed"
echo "maps.sh: $out/stored and $out/tab-$seed"
