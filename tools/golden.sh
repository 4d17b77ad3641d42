#!/usr/bin/env bash
# Prints a golden-image table from a release build's render tool. Review
# every changed row before committing it.
#   tools/golden.sh [TOOL]                 tests/golden/images.txt: the modes TOOL
#                                          draws alike on every processor
#   tools/golden.sh --exact EXACT [TOOL]   tests/golden/images-exact-reciprocal.txt:
#                                          the modes TOOL does not (modes 3 and 6 on
#                                          x86), drawn by EXACT, a tool built with
#                                          SPINLAB_EXACT_RECIPROCAL (the preset exact)
set -euo pipefail
exact=""
if [ "${1:-}" = "--exact" ]; then
    exact="${2:?usage: tools/golden.sh --exact EXACT_TOOL [TOOL]}"
    shift 2
fi
tool="${1:-build/release/tools/spinlab-render}"
# The tool's mode table says which modes it draws alike on every processor.
mode_list=$("$tool" --list-modes)
same=$(awk '$2 == "same" { print $1 }' <<<"$mode_list")
varies=$(awk '$2 == "varies" { print $1 }' <<<"$mode_list")
if [ -n "$exact" ]; then
    rows=$varies drawer=$exact
    [ -n "$rows" ] || { echo "golden.sh: $tool --list-modes names no mode that varies" >&2; exit 1; }
    if awk '$2 == "varies"' < <("$exact" --list-modes) | grep -q .; then
        echo "golden.sh: $exact draws some modes differently on other processors: not an exact build" >&2
        exit 1
    fi
else
    rows=$same drawer=$tool
    [ -n "$rows" ] || { echo "golden.sh: $tool --list-modes names no mode drawn alike everywhere" >&2; exit 1; }
fi

# "3", "3 and 6", "3, 5 and 6"
spoken_list() {
    local words=($1)
    local n=${#words[@]}
    if ((n == 1)); then
        echo "${words[0]}"
    else
        local head="${words[*]:0:n-1}"
        echo "${head// /, } and ${words[n - 1]}"
    fi
}

echo "# mode frame zoom-keys tab-seed color-hash depth-hash"
echo "# zoom-keys: keypad presses from zoom 3.0 ('-' for none); tab-seed: '-' for the stored lights"
if [ -n "$exact" ]; then
    echo "# Modes $(spoken_list "$rows") as the builds with the exact reciprocal draw them (the portable builds,"
    echo "# and x86 with SPINLAB_EXACT_RECIPROCAL): the same on every processor there."
fi
for mode in $rows; do
    for setting in "0 - -" "77 - -" "200 ++++++++++ -" "133 ---------- -" "45 - 4242" "250 +++++ 4242"; do
        read -r frame keys tab <<<"$setting"
        args=(--mode "$mode" --frame "$frame" --hash)
        [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
        [ "$tab" != "-" ] && args+=(--tab "$tab")
        "$drawer" "${args[@]}" | awk -v k="$keys" -v t="$tab" '{print $2, $4, k, t, $6, $8}'
    done
done
echo "# other pictures: the size WxH last (800x450 when there is none)"
for mode in $rows; do
    for size in 1920x1080 333x201 3840x2160; do
        for setting in "0 - -" "200 ++++++++++ -"; do
            read -r frame keys tab <<<"$setting"
            args=(--mode "$mode" --frame "$frame" --size "$size" --hash)
            [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
            "$drawer" "${args[@]}" | awk -v k="$keys" -v t="$tab" -v s="$size" '{print $2, $4, k, t, $6, $8, s}'
        done
    done
done
echo "# whole turns: frame 0..255, FNV-1a 64 over the 256 frames' buffers one after another"
if [ -z "$exact" ]; then
    echo "# (spinlab-render --frames 0..255 --digest, the same as hashing --color - and --depth -)."
    if [ -n "$varies" ]; then
        set -- $varies
        if [ $# -eq 1 ]; then
            echo "# Mode $1 is never pinned: its edge steps use the processor's reciprocal"
        else
            echo "# Modes $(spoken_list "$varies") are never pinned: their edge steps use the processor's reciprocal"
        fi
        echo "# estimate (rcpss), whose low bits differ between processor makers; build parity covers them."
    fi
fi
for mode in $rows; do
    for keys in - ++++++++++ ----------; do
        args=(--mode "$mode" --frames 0..255 --digest)
        [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
        "$drawer" "${args[@]}" | awk -v k="$keys" '{print $2, "0..255", k, "-", $6, $8}'
    done
done
