#!/usr/bin/env bash
# Builds everything and runs every test lane: unit and tool tests of both
# builds in release and under the address and undefined-behaviour
# sanitizers, 60 seconds of the model fuzzer, the Windows cross build and
# the end-to-end suite under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs="$(nproc)"

lane() { echo; echo "=== $* ==="; }

lane "release: build and test"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

lane "asan-ubsan: build and test"
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan-ubsan -j "$jobs" -LE heavy

lane "fuzz: model reader, 60 seconds"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target spinlab-fuzz-model3ds
corpus="$(mktemp -d)"
cp tools/fuzz/corpus/* "$corpus"/
# New inputs go to a scratch copy; the log is shown only when a fault is found.
if ! build/fuzz/tools/fuzz/spinlab-fuzz-model3ds -max_total_time=60 -print_final_stats=1 -artifact_prefix=build/fuzz/ \
        "$corpus" >build/fuzz/fuzz.log 2>&1; then
    tail -n 60 build/fuzz/fuzz.log
    echo "fuzz: the model reader failed; the input is in build/fuzz" >&2
    exit 1
fi
grep -E "^stat::number_of_executed_units|Done [0-9]+ runs" build/fuzz/fuzz.log || true
rm -rf "$corpus"

lane "windows: cross build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

lane "end to end"
tools/e2e.sh build/release build/windows

echo
echo "all lanes passed"
