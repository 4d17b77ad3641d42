#!/usr/bin/env bash
# Builds spinlab and starts the native program (any options go to it, see
# spinlab --help); without a display it renders the contact sheet of all
# modes with the headless tool instead and prints where it wrote it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
# x86-64 has an SSE2 build beside the SSE4.1 one; any other processor (ARM64)
# one portable build under the plain names.
targets=(spinlab spinlab-render)
[ "$(uname -m)" = x86_64 ] && targets+=(spinlab-sse2)
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/release/app/spinlab "$@"
fi
tool=build/release/tools/spinlab-render
sheet="$PWD/modes.png"
modes=$("$tool" --list-modes | wc -l)
echo "no display: rendering all $modes modes with spinlab-render instead"
"$tool" --sheet "$sheet"
echo "wrote $sheet"
