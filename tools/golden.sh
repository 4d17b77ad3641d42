#!/usr/bin/env bash
# Prints the golden-image table (tests/golden/images.txt) from a release
# build's render tool. Review every changed row before committing it.
set -euo pipefail
tool="${1:-build/release/tools/spinlab-render}"
# The tool's mode table says which modes it draws alike on every processor:
# only those are pinned.
mode_list=$("$tool" --list-modes)
pinned=$(awk '$2 == "same" { print $1 }' <<<"$mode_list")
unpinned=$(awk '$2 == "varies" { print $1 }' <<<"$mode_list")
[ -n "$pinned" ] || { echo "golden.sh: $tool --list-modes names no mode drawn alike everywhere" >&2; exit 1; }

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
for mode in $pinned; do
    for setting in "0 - -" "77 - -" "200 ++++++++++ -" "133 ---------- -" "45 - 4242" "250 +++++ 4242"; do
        read -r frame keys tab <<<"$setting"
        args=(--mode "$mode" --frame "$frame" --hash)
        [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
        [ "$tab" != "-" ] && args+=(--tab "$tab")
        "$tool" "${args[@]}" | awk -v k="$keys" -v t="$tab" '{print $2, $4, k, t, $6, $8}'
    done
done
echo "# whole turns: frame 0..255, FNV-1a 64 over the 256 frames' buffers one after another"
echo "# (spinlab-render --frames 0..255 --digest, the same as hashing --color - and --depth -)."
if [ -n "$unpinned" ]; then
    set -- $unpinned
    if [ $# -eq 1 ]; then
        echo "# Mode $1 is never pinned: its edge steps use the processor's reciprocal"
    else
        echo "# Modes $(spoken_list "$unpinned") are never pinned: their edge steps use the processor's reciprocal"
    fi
    echo "# estimate (rcpss), whose low bits differ between processor makers; build parity covers them."
fi
for mode in $pinned; do
    for keys in - ++++++++++ ----------; do
        args=(--mode "$mode" --frames 0..255 --digest)
        [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
        "$tool" "${args[@]}" | awk -v k="$keys" '{print $2, "0..255", k, "-", $6, $8}'
    done
done
