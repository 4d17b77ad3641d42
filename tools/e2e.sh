#!/usr/bin/env bash
# End-to-end suite of the windowed programs on a private Xvfb display: the
# native programs directly, the Windows programs under Wine.
#
#   tools/e2e.sh [RELEASE_BUILD_DIR [WINDOWS_BUILD_DIR]]
#
# Defaults: build/release and build/windows. Both must be built already
# (cmake --build --preset release; cmake --build --preset windows).
# Exit code 0 when every check passed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
release=${1:-$root/build/release}
windows=${2:-$root/build/windows}

source "$root/tools/deps.sh"
need_commands e2e python3 Xvfb xdotool xwininfo xprop import wine wineserver objdump \
    x86_64-w64-mingw32-objdump

exec python3 "$root/tests/e2e/run_e2e.py" "$release" "$windows"
