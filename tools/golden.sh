#!/usr/bin/env bash
# Prints the golden-image table (tests/golden/images.txt) from a release
# build's render tool. Review every changed row before committing it.
set -euo pipefail
tool="${1:-build/release/tools/spinlab-render}"
echo "# mode frame zoom-keys tab-seed color-hash depth-hash"
echo "# zoom-keys: keypad presses from zoom 3.0 ('-' for none); tab-seed: '-' for the stored lights"
for mode in 0 1 2 4 5 7 8; do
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
echo "# Modes 3 and 6 are never pinned: their edge steps use the processor's reciprocal"
echo "# estimate (rcpss), whose low bits differ between processor makers; build parity covers them."
for mode in 0 1 2 4 5 7 8; do
    for keys in - ++++++++++ ----------; do
        args=(--mode "$mode" --frames 0..255 --digest)
        [ "$keys" != "-" ] && args+=(--zoom-keys "$keys")
        "$tool" "${args[@]}" | awk -v k="$keys" '{print $2, "0..255", k, "-", $6, $8}'
    done
done
