#!/usr/bin/env bash
# Builds everything and runs every test lane: unit and tool tests of both
# builds in release and under the address and undefined-behaviour
# sanitizers, 60 seconds of the model readers' fuzzers, the Windows cross build, the
# end-to-end suite under a virtual X server, and the portable builds: ARM64
# under qemu-user and WebAssembly in node and headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PORTABLE_PACKAGES[@]}"
install_test_data
jobs="$(nproc)"

# Each lane's heading says how long the run has taken so far; at the end,
# and at a failure, a table gives each lane's own time. The lanes choose
# their tests by the labels of tests/CMakeLists.txt, through the test
# presets of CMakePresets.json.
lane_names=() lane_starts=()
lane() {
    lane_names+=("${1%%:*}") lane_starts+=("$SECONDS")
    echo
    printf '=== %s === (%d:%02d)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60))
}
lane_table() {
    local i end
    echo
    for i in "${!lane_names[@]}"; do
        end=${lane_starts[i + 1]:-$SECONDS}
        printf '%-16s %3d:%02d\n' "${lane_names[i]}" $(((end - lane_starts[i]) / 60)) \
            $(((end - lane_starts[i]) % 60))
    done
    printf '%-16s %3d:%02d\n' "all" $((SECONDS / 60)) $((SECONDS % 60))
    if [ -n "${later_started:-}" ] && [ -f build/later-builds.status ]; then
        printf '(in the background from %d:%02d on, the builds' $((later_started / 60)) $((later_started % 60))
        local name status done
        while read -r name status done; do
            printf ' %s to %d:%02d' "$name" $((done / 60)) $((done % 60))
            [ "$status" = 0 ] || printf ' (failed)'
        done <build/later-builds.status
        echo ')'
    fi
}
# The builds of the last three lanes run in the background, at the lowest
# priority, from the end of the release build on (the portable builds ask its
# tool for the modes): the lanes before them leave cores idle, the package
# and end-to-end lanes above all (they wait on Wine, the virtual display,
# screenshots), and these builds take them meanwhile. One after another,
# each writes its name and exit code to build/later-builds.status; a lane
# waits for its own (await_build).
later_builds() {
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # Debian's Emscripten finds node-acorn there
    local name status
    for name in exact aarch64 web; do
        status=0
        {
            cmake --preset "$name" >/dev/null &&
                case $name in
                    # spinlab-bunny-files writes the model of the bunny parity tests.
                    exact) cmake --build --preset exact -j "$jobs" --target spinlab-render \
                               spinlab-render-sse2 spinlab-bunny-files spinlab-exact-tests ;;
                    *) cmake --build --preset "$name" -j "$jobs" ;;
                esac
        } >"build/later-build-$name.log" 2>&1 || status=$?
        echo "$name $status $((base + SECONDS))" >>build/later-builds.status
        [ "$status" -eq 0 ] || return "$status"
    done
}
later_pid=""
start_later_builds() {
    mkdir -p build
    rm -f build/later-builds.status
    # In a session of their own, so that a failure elsewhere stops them all;
    # where the kernel groups the processes of a session for the scheduler
    # (autogroup), the group itself is given the lowest priority, or a nice
    # value would count only within it.
    setsid nice -n 19 bash -c "{ echo 19 >/proc/self/autogroup; } 2>/dev/null
        $(declare -f later_builds); jobs=$jobs base=$SECONDS; later_builds" &
    later_pid=$!
    later_started=$SECONDS
}
await_build() {
    local name=$1 line
    while ! line=$(grep -s "^$name " build/later-builds.status); do
        if ! kill -0 "$later_pid" 2>/dev/null; then
            grep -qs "^$name " build/later-builds.status && continue
            echo "the $name build did not run" >&2
            return 1
        fi
        sleep 1
    done
    line=${line#* }
    if [ "${line%% *}" != 0 ]; then
        tail -n 60 "build/later-build-$name.log"
        echo "the $name build failed (build/later-build-$name.log)" >&2
        return 1
    fi
    # The build's own output, now that it is done.
    grep -E 'warning|error' "build/later-build-$name.log" || true
}
on_exit() {
    local status=$?
    if [ -n "$later_pid" ] && kill -0 "$later_pid" 2>/dev/null; then
        kill -- -"$later_pid" 2>/dev/null || kill "$later_pid" 2>/dev/null || true
    fi
    lane_table
    [ "$status" -eq 0 ] || echo "failed in the ${lane_names[-1]:-first} lane" >&2
}
trap on_exit EXIT

lane "format: the C++ sources against .clang-format"
tools/format.sh --check

lane "release: build and test"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
start_later_builds
ctest --preset release -j "$jobs"

lane "asan-ubsan: build and test"
cmake --preset asan-ubsan >/dev/null
# The test binaries and the tools they run; the programs and the benchmarks
# are the release lane's.
cmake --build --preset asan-ubsan -j "$jobs" --target spinlab-tests spinlab-tests-sse2 \
    spinlab-tests-common spinlab-render-tool-tests spinlab-assimp-tests
# Leaks counted. Without the tests labelled heavy and not_sanitized: the
# sweep draws every frame on one thread and in bands, at four picture sizes;
# the golden table's single frames are checked here on one thread (its whole
# turns are the release lane's, and the 288,000-face knot, which the sweep's
# helpers draw too). The tool's own tests run against the SSE4.1 tool: the
# SSE2 tool differs from it only in the renderer's helpers, which the SSE2
# unit tests and sweep run here. The benchmark is the release lane's.
ctest --preset asan-ubsan -j "$jobs"

# The threaded frame under the thread sanitizer: the pool, and banded frames
# of every mode on 8 threads, which must also equal the one-thread frames.
lane "tsan: the threaded frame under the thread sanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target spinlab-thread-tests spinlab-render
# The tests labelled threads.
ctest --preset tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
# A threaded turn of the render tool, and the same frames on one thread.
for mode in 3 7 8; do
    banded=$(build/tsan/tools/spinlab-render --mode "$mode" --frames 0..31 --digest --threads 8)
    whole=$(build/tsan/tools/spinlab-render --mode "$mode" --frames 0..31 --digest --threads 1)
    [ "$banded" = "$whole" ] || { echo "tsan: mode $mode differs on 8 threads: $banded / $whole" >&2; exit 1; }
done
# PNG frames, copied and encoded on the drawing threads.
png_dir="$(mktemp -d)"
build/tsan/tools/spinlab-render --mode 7 --frames 0..15 --threads 8 --png "$png_dir/p%d.png" --depth-png "$png_dir/d%d.png"
rm -rf "$png_dir"
unset TSAN_OPTIONS

lane "fuzz: model readers, 60 seconds"
# Every reader's fuzzer at once where the cores allow (tools/fuzz.sh --minutes
# N for a long run).
tools/fuzz.sh --seconds 60 --in-all --jobs "$jobs"

lane "windows: cross build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

lane "packages: the .tar.gz, .deb and .zip, unpacked and run"
SPINLAB_JOBS="$jobs" tools/package_test.sh build/release build/windows

lane "end to end"
tools/e2e.sh build/release build/windows

# The x86 builds with the exact reciprocal in place of rcpss in the modes
# that take it (the release tool lists them as "varies"): the two builds
# agree in those modes, and their golden rows hold; the portable lanes below
# then compare them hash for hash with ARM64 and the browser.
lane "exact reciprocal: x86 with the exact 1/x in the modes of the estimate"
varying=$(build/release/tools/spinlab-render --list-modes | awk '$2 == "varies" {print $1}' | paste -sd'|')
await_build exact
# The tests labelled exact, and the build parity of those modes.
ctest --preset exact -j "$jobs" -L "^(exact|parity_mode($varying))\$"
# ARM64 and the browser draw these images, hash for hash (the lanes below
# check it): how far they lie from the default x86 build.
echo "modes $varying against the default x86 build (reported, not pinned):"
tests/scripts/pixel_report.py build/release/tools/spinlab-render build/exact/tools/spinlab-render

# The portable build against the x86 images: unit tests, and every mode hash
# for hash (the modes of the estimate against the exact-reciprocal lane's tool).
lane "aarch64: cross build, unit tests and hashes under qemu-user"
await_build aarch64
# Emulated, the golden whole turns take minutes: here portable_hashes stands
# for them, every frame at zoom 3.0 and 32 frames at each other setting,
# hash for hash with the x86 tool, whose whole turns the release lane pins.
# Of the banded frames against the one-thread frames, the sweep at 800 x 450
# and two of more threads than cores run here (one-row and odd bands, bins
# too small); the golden single frames on one thread, and portable_hashes
# draws on 4. The sanitizer lane sweeps the other sizes, and portable_hashes
# compares one with x86. (Without the tests labelled heavy and not_emulated.)
ctest --preset aarch64 -j "$jobs"

lane "web: Emscripten build, unit tests and hashes in node, the page in headless Chromium"
await_build web
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# As in the aarch64 lane, portable_hashes stands for the golden whole turns.
# (Without the tests labelled heavy.)
ctest --preset web -j "$jobs"
# WebAssembly starts no processes: the tool's tests run from the x86 binary
# against spinlab-render.js, in a shard a core.
shards=()
for ((shard = 0; shard < jobs; shard++)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
        SPINLAB_RENDER_TOOL_UNDER_TEST="node $PWD/build/web/tools/spinlab-render.js" \
        build/release/tests/spinlab-render-tool-tests --gtest_brief=1 >"build/web/tool-tests.$shard.log" 2>&1 &
    shards+=("$!")
done
for shard in "${!shards[@]}"; do
    if ! wait "${shards[shard]}"; then
        cat "build/web/tool-tests.$shard.log"
        echo "web: the render tool's tests against spinlab-render.js failed (shard $shard)" >&2
        exit 1
    fi
    grep -h "^\[  PASSED  \]" "build/web/tool-tests.$shard.log"
done
# Debian's interpreter, which python3-selenium belongs to, whatever python3
# comes first on the PATH.
SPINLAB_WEB_DIR=build/web/app SPINLAB_REFERENCE_RENDER_TOOL=build/release/tools/spinlab-render \
    /usr/bin/python3 tests/web/page_test.py

echo
printf 'all lanes passed in %d:%02d\n' $((SECONDS / 60)) $((SECONDS % 60))
