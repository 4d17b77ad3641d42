# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# Usage: need_packages pkg...
need_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
BUILD_PACKAGES=(cmake make g++ pkg-config libpng-dev libsdl2-dev libgtest-dev libbenchmark-dev)
TEST_PACKAGES=(clang libclang-rt-14-dev ffmpeg
               g++-mingw-w64-x86-64-posix wine64 xvfb xdotool imagemagick x11-utils)
