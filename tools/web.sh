#!/usr/bin/env bash
# Builds the web page (preset web: spinlab.html, spinlab.js, spinlab.wasm and
# the icon spinlab.png) and serves it on 127.0.0.1 only; prints the address. Usage: tools/web.sh [PORT]
# (default 8080; 0 takes any free port). Ctrl+C stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
# Debian's Emscripten finds its JavaScript parser (node-acorn) there.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" --target spinlab
exec node tools/web/serve.js build/web/app "${1:-8080}"
