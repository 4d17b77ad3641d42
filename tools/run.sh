#!/usr/bin/env bash
# Builds spinlab and starts the native program; without a display it renders
# the nine-mode contact sheet with the headless tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target spinlab spinlab-sse2 spinlab-render
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/release/app/spinlab "$@"
fi
echo "no display: rendering all nine modes to modes.png with spinlab-render instead"
exec build/release/tools/spinlab-render --sheet modes.png
