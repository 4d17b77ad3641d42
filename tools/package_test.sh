#!/usr/bin/env bash
# The package lane: builds the packages of both build trees, unpacks them and
# runs what they hold (tests/package/package_test.py says what is checked).
#
#   tools/package_test.sh [RELEASE_BUILD_DIR [WINDOWS_BUILD_DIR]]
#
# Defaults: build/release and build/windows, both configured and built
# already. SPINLAB_JOBS (default 4) is the make -j of the package targets.
# Exit code 0 when every check passed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
release=${1:-$root/build/release}
windows=${2:-$root/build/windows}

source "$root/tools/deps.sh"
need_commands packages python3 cmake dpkg-deb dpkg-shlibdeps dpkg-query readelf wine wineserver

exec python3 "$root/tests/package/package_test.py" "$release" "$windows"
