#!/usr/bin/env bash
# Builds spinlab and starts the native program; without a display it renders
# the nine-mode contact sheet with the headless tool instead.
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
echo "no display: rendering all nine modes to modes.png with spinlab-render instead"
exec build/release/tools/spinlab-render --sheet modes.png
