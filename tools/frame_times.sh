#!/usr/bin/env bash
# Milliseconds per frame of any build of the render tool, timed from outside:
# per mode the median of REPS runs of the 256 frames of one turn, less the
# median of a one-frame run (start-up), over 255 frames. For builds that have
# no benchmark: the web tool in node, the ARM64 tool under qemu-user.
#   tools/frame_times.sh [-r REPS] [-z ZOOM_KEYS] TOOL_COMMAND...
#   tools/frame_times.sh node build/web/tools/spinlab-render.js
set -euo pipefail
reps=5 keys=""
while getopts "r:z:" option; do
    case $option in
        r) reps=$OPTARG ;;
        z) keys=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-r REPS] [-z ZOOM_KEYS] TOOL_COMMAND..." >&2; exit 2; }
zoom=()
[ -n "$keys" ] && zoom=(--zoom-keys "$keys")

# Median wall time in nanoseconds of REPS runs of the command.
median_ns() {
    local times=() start
    for _ in $(seq "$reps"); do
        start=$(date +%s%N)
        "$@" >/dev/null
        times+=($(($(date +%s%N) - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((reps + 1) / 2))p"
}

# The modes as the tool under test has them.
modes=$("$@" --list-modes | awk '{ print $1 }')
[ -n "$modes" ] || { echo "$0: $* --list-modes names no modes" >&2; exit 1; }

echo "mode  ms/frame  (start-up ms)"
for mode in $modes; do
    turn=$(median_ns "$@" --mode "$mode" "${zoom[@]}" --frames 0..255)
    one=$(median_ns "$@" --mode "$mode" "${zoom[@]}" --frames 0..0)
    awk -v m="$mode" -v t="$turn" -v o="$one" 'BEGIN { printf "%4d  %8.2f  (%.0f)\n", m, (t - o) / 255 / 1e6, o / 1e6 }'
done
