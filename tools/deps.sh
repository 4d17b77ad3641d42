# Sourced by the scripts: installs the Debian packages that are missing
# (run.sh, test.sh), or says which commands are (e2e.sh, package_test.sh).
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
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
}
# For a script that installs nothing: exits with code 2 when a command is
# missing, naming them all. Usage: need_commands WHO command...
need_commands() {
    local who="$1" missing=() command
    shift
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 || missing+=("$command")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$who: missing ${missing[*]}" >&2
    echo "$who: tools/test.sh installs them (tools/deps.sh lists the packages)" >&2
    exit 2
}
# What the builds use: compiler, CMake, the release build's libraries
# (PNG output, the SDL2 window, GoogleTest, Google Benchmark), SIMDe, which
# carries the renderer's intrinsics on any processor but x86-64 (headers only),
# tinyobjloader, the OBJ reader of every build (its one header), tinygltf and
# nlohmann's JSON, the glTF 2.0 reader of every build (their headers), and
# assimp, the readers of PLY and STL in the Linux render tool and viewer.
BUILD_PACKAGES=(cmake make g++ binutils pkg-config libpng-dev libsdl2-dev libgtest-dev
                libbenchmark-dev libsimde-dev libtinyobjloader-dev libtinygltf-dev
                nlohmann-json3-dev libassimp-dev)
# What the test lanes use on top:
#   clang-format                      the format check of the C++ sources (tools/format.sh)
#   clang, libclang-rt-14-dev         the fuzz lane (libFuzzer and its sanitizers)
#   g++-mingw-w64-x86-64-posix        the Windows cross build (brings its objdump)
#   wine, wine64                      the Windows programs; wine has the wine and
#                                     wineserver commands, wine64 the loader
#   xvfb, xdotool, x11-utils          the virtual display, key presses, xwininfo/xprop
#   imagemagick                       window screenshots (import)
#   libx11-6                          the close request, through ctypes
#   python3                           the end-to-end suite
#   ffmpeg                            the animation of a turn (tools/turn.sh, ffprobe)
#   nodejs (and npm where nodejs      the test data from npm (install_test_data)
#   lacks it)
#   assimp-utils                      assimp export, the field's writer: the bunny
#                                     as glTF, GLB and STL for the model tests,
#                                     and the fuzzers' seeds (tools/fuzz/seeds.sh)
TEST_PACKAGES=(clang-format clang libclang-rt-14-dev
               g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool x11-utils imagemagick
               libx11-6 python3 ffmpeg nodejs assimp-utils)
# What the peer benchmark uses (spinlab-peer-bench, its test and
# tools/bench_table.py --peer; tools/bench_peer.sh installs them alone):
#   libosmesa6-dev                    the GL software rasterizer that Debian
#                                     ships, through OSMesa: the peer that
#                                     spinlab's frames are timed beside
#   util-linux                        taskset, which pins both to the same cores
#   python3                           tools/bench_table.py
PEER_PACKAGES=(libosmesa6-dev util-linux python3)
TEST_PACKAGES+=("${PEER_PACKAGES[@]}")
# What the packages use (the package target of the release build, and the
# package lane, tools/package_test.sh, which also runs wine and binutils'
# readelf):
#   dpkg-dev                          dpkg-shlibdeps, the .deb's Depends from
#                                     the libraries the programs link, and
#                                     dpkg-deb, which packs it
#   file                              how CPack's .deb generator tells the
#                                     programs from the other files
#   help2man                          the manual pages, made from each Linux
#                                     program's --help and --version
#   desktop-file-utils                desktop-file-validate, the package lane's
#                                     check of the viewer's desktop entry
#   shared-mime-info                  the MIME types the desktop entry opens,
#                                     checked against its database
#   librsvg2-bin                      rsvg-convert: the icons from their SVG
#                                     (tools/icon.sh), drawn again by the
#                                     package lane to check the committed ones
#   man-db                            man, which the package lane reads each
#                                     manual page through, as a user sees it
PACKAGE_PACKAGES=(dpkg-dev file help2man desktop-file-utils shared-mime-info librsvg2-bin man-db)
TEST_PACKAGES+=("${PACKAGE_PACKAGES[@]}")
# What the web build uses (tools/web.sh too): Debian's Emscripten, which
# needs node-acorn, and node to run the result.
WEB_PACKAGES=(emscripten node-acorn nodejs)
# What the aarch64 and web lanes use on top of it:
#   g++-aarch64-linux-gnu             the ARM64 cross build
#   qemu-user                         qemu-aarch64, which runs its programs here
#   chromium, chromium-driver,        the page test: the headless browser, its
#   python3-selenium                  WebDriver and the client that drives it
PORTABLE_PACKAGES=("${WEB_PACKAGES[@]}" g++-aarch64-linux-gnu qemu-user chromium
                   chromium-driver python3-selenium)

# The test data from npm, pinned, in the checkout's .deps/ (git ignores it):
# the package bunny, a scanned model (its positions and cells in
# JavaScript), which the model tests write as OBJ and PLY and read back
# (tests/support/bunny.cpp). Usage: install_test_data
TEST_DATA_PACKAGES=(bunny@1.0.1)
install_test_data() {
    local dir
    dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.deps"
    local package missing=()
    for package in "${TEST_DATA_PACKAGES[@]}"; do
        local name="${package%@*}" version="${package##*@}"
        grep -qs "\"version\": \"$version\"" "$dir/node_modules/$name/package.json" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    need_packages nodejs
    # Debian's nodejs leaves npm to a package of its own; some builds of it carry npm.
    command -v npm >/dev/null || need_packages npm
    echo "installing test data: ${missing[*]}"
    mkdir -p "$dir"
    npm install --prefix "$dir" --no-save --no-package-lock --no-audit --no-fund "${missing[@]}"
}
